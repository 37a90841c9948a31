#!/usr/bin/env bash
# The demo on a Debian machine: installs what it needs, builds the panel,
# assembles the demo bundle, puts the Windows tool stand-ins first on PATH and
# starts the panel on this display.
#
#   scripts/demo.sh                         the panel on this display
#   scripts/demo.sh --headless [--screenshot FILE] [--seconds N]
#                                           the panel under Xvfb, photographed
#   scripts/demo.sh --stop                  stop and remove the demo's services
#
# The bundle goes to $TVDEMO_BUNDLE, by default ~/tvdemo/bundle (as root, or
# when the home folder's path has other characters than letters, digits,
# underscores and slashes: /tmp/tvdemo_<uid>/bundle). Its servers use the ports
# 8080 and 3307 until changed in the panel's port dialog.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=$root/build
winsim_dir=$build_dir/winsim
headless=0
screenshot=$root/build/tvpanel-demo.png
seconds=20
stop=0

while (($#)); do
  case $1 in
    --headless) headless=1; shift ;;
    --screenshot) screenshot=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --stop) stop=1; shift ;;
    -h|--help) sed -n '2,16p' "$0"; exit 0 ;;
    *) echo "demo.sh: unknown option $1" >&2; exit 2 ;;
  esac
done

if [[ -n ${TVDEMO_BUNDLE:-} ]]; then
  bundle=$TVDEMO_BUNDLE
elif [[ $(id -u) -ne 0 && $HOME =~ ^[A-Za-z0-9_/]+$ ]]; then
  bundle=$HOME/tvdemo/bundle
else
  bundle=/tmp/tvdemo_$(id -u)/bundle
fi

if ((stop)); then
  if [[ -x $winsim_dir/net ]]; then
    PATH="$winsim_dir:$PATH"
    for service in apachetv mysqltv; do
      net stop "$service" >/dev/null 2>&1 || true
      sc delete "$service" >/dev/null 2>&1 || true
    done
  fi
  echo "The demo's services are stopped and removed."
  exit 0
fi

"$root/scripts/install-deps.sh"

[[ -f $build_dir/build.ninja ]] || cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build_dir" -j "${TV_JOBS:-$(nproc)}" --target tvpanel

"$root/scripts/make-demo-bundle.sh" --build-dir "$build_dir" --ports 8080:3307 "$bundle"
"$root/winsim/install.sh" "$winsim_dir"
export PATH="$winsim_dir:$PATH"

if ((headless)); then
  command -v xvfb-run >/dev/null || { echo "demo.sh: xvfb-run is missing (package xvfb)" >&2; exit 1; }
  echo "Running the panel under Xvfb for $seconds seconds..."
  # shellcheck disable=SC2016  # expanded by the inner shell
  xvfb-run -a -s "-screen 0 1280x900x24" bash -c '
    "$1" & panel=$!
    sleep "$2"
    xwd -root -silent | xwdtopnm 2>/dev/null | pnmtopng > "$3"
    kill "$panel" 2>/dev/null
    wait "$panel" 2>/dev/null || true
  ' demo "$bundle/tvpanel" "$seconds" "$screenshot"
  echo "Screenshot: $screenshot"
  echo "The services keep running; scripts/demo.sh --stop stops them."
  exit 0
fi

if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]]; then
  cat <<EOF
The bundle is ready in $bundle, but there is no display to show the panel on.
Run it headless under Xvfb, with a screenshot after 20 seconds:
  scripts/demo.sh --headless --screenshot /tmp/tvpanel.png
or start it yourself on a display, with the stand-ins first on PATH:
  PATH="$winsim_dir:\$PATH" $bundle/tvpanel
EOF
  exit 0
fi

echo "Starting the panel from $bundle"
exec "$bundle/tvpanel"
