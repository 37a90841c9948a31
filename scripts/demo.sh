#!/usr/bin/env bash
# The demo on a Debian machine: installs what it needs, builds the panel,
# assembles the demo bundle, puts the Windows tool stand-ins first on PATH and
# starts the panel on this display.
#
#   scripts/demo.sh [--ports APACHE:MYSQL]  the panel on this display
#   scripts/demo.sh --headless [--start] [--screenshot FILE] [--seconds N]
#                                           the panel under Xvfb, photographed;
#                                           --start clicks Start first
#   scripts/demo.sh --stop                  stop and remove this bundle's services
#
# The bundle goes to $TVDEMO_BUNDLE, by default ~/tvdemo/bundle (as root, or
# when the panel would refuse that folder: /tmp/tvdemo_<uid>/bundle). A folder
# the panel refuses is named, with the panel's reason, before anything is
# built. Its servers use the ports 8080 and 3307, or those of --ports, until
# changed in the panel's port dialog (--ports counts only for a bundle that
# has no settings yet). Each bundle has its own stand-in service manager (the
# folder .services in the bundle), so --stop touches only its services.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=$root/build
winsim_dir=$build_dir/winsim
headless=0
start=0
screenshot=$root/build/tvpanel-demo.png
seconds=
stop=0
ports=8080:3307
ports_given=0

usage() { sed -n '2,18p' "$0" | sed 's/^# \{0,1\}//'; }
while (($#)); do
  case $1 in
    --headless) headless=1; shift ;;
    --start) start=1; shift ;;
    --screenshot) screenshot=${2:?--screenshot wants a file}; shift 2 ;;
    --seconds) seconds=${2:?--seconds wants a number}; shift 2 ;;
    --ports) ports=${2:?--ports wants APACHE:MYSQL}; ports_given=1; shift 2 ;;
    --stop) stop=1; shift ;;
    -h|--help) usage; exit 0 ;;
    *) echo "demo.sh: unknown option $1" >&2; usage >&2; exit 2 ;;
  esac
done
if [[ ! $ports =~ ^([0-9]+):([0-9]+)$ ]] || ((BASH_REMATCH[1] < 1 || BASH_REMATCH[1] > 65535 ||
    BASH_REMATCH[2] < 1 || BASH_REMATCH[2] > 65535 || BASH_REMATCH[1] == BASH_REMATCH[2])); then
  echo "demo.sh: --ports wants two different ports from 1 to 65535, as APACHE:MYSQL, for example 8080:3307" >&2
  exit 2
fi
if ((start && !headless)); then
  echo "demo.sh: --start goes with --headless (on a display, click Start yourself)" >&2
  exit 2
fi
# Starting the stack takes a while (two services, pauses of 3 seconds).
seconds=${seconds:-$((start ? 45 : 20))}

check_folder=$root/scripts/check-bundle-folder.sh
if [[ -n ${TVDEMO_BUNDLE:-} ]]; then
  bundle=${TVDEMO_BUNDLE%/}
elif [[ $(id -u) -ne 0 ]] && "$check_folder" --quiet "$HOME/tvdemo/bundle"; then
  bundle=$HOME/tvdemo/bundle
else
  bundle=/tmp/tvdemo_$(id -u)/bundle
fi
# This bundle's stand-in service manager.
export WINSIM_STATE=$bundle/.services

# The panel would refuse the folder only after minutes of building: the same
# rule and words now (the real path, links followed, as the panel sees it).
if ((!stop)) && ! "$check_folder" "$bundle"; then
  echo >&2
  echo "demo.sh: nothing was built or installed. Name a folder the panel accepts in TVDEMO_BUNDLE," >&2
  echo "         for example: TVDEMO_BUNDLE=/tmp/tvdemo_$(id -u)/bundle scripts/demo.sh" >&2
  exit 1
fi

if ((stop)); then
  if [[ -x $winsim_dir/winsim && -d $WINSIM_STATE ]]; then
    "$winsim_dir/winsim" reset
    echo "The services of $bundle are stopped and removed."
  else
    echo "No services of $bundle to stop."
  fi
  exit 0
fi

"$root/scripts/install-deps.sh"

# The build of the test command: the preset dev of CMakePresets.json.
[[ -f $build_dir/build.ninja ]] || cmake -S "$root" --preset dev
cmake --build "$build_dir" -j "${TV_JOBS:-$(nproc)}" --target tvpanel

if ((ports_given)) && [[ -f $bundle/runner/config.user.json ]]; then
  echo "Note: $bundle has its settings already, so --ports does not change them."
  echo "      Change the ports in the panel: Service > Port Settings (服务 > 配置端口)."
fi
"$root/scripts/make-demo-bundle.sh" --build-dir "$build_dir" --ports "$ports" "$bundle"
"$root/winsim/install.sh" "$winsim_dir"
export PATH="$winsim_dir:$PATH"

if ((headless)); then
  command -v xvfb-run >/dev/null || { echo "demo.sh: xvfb-run is missing (package xvfb)" >&2; exit 1; }
  if ((start)); then
    command -v xdotool >/dev/null || { echo "demo.sh: xdotool is missing (package xdotool)" >&2; exit 1; }
    echo "Running the panel under Xvfb, clicking Start, photographing after $seconds seconds..."
  else
    echo "Running the panel under Xvfb for $seconds seconds..."
  fi
  # shellcheck disable=SC2016  # expanded by the inner shell
  xvfb-run -a -s "-screen 0 1280x900x24" bash -c '
    "$1" & panel=$!
    if (($4)); then
      # The main window, then Start: the first button of its top row (the
      # row lies below the menu bar, 11 pixels down and 40 high).
      window=$(xdotool search --sync --onlyvisible --pid "$panel" --class tvpanel 2>/dev/null | head -n 1)
      sleep 3
      xdotool mousemove --window "$window" 71 60 click 1
    fi
    sleep "$2"
    # import paints dialogs that xwd leaves black.
    if command -v import >/dev/null; then
      import -window root "$3"
    else
      xwd -root -silent | xwdtopnm 2>/dev/null | pnmtopng > "$3"
    fi
    kill "$panel" 2>/dev/null
    wait "$panel" 2>/dev/null || true
  ' demo "$bundle/tvpanel" "$seconds" "$screenshot" "$start"
  echo "Screenshot: $screenshot"
  echo "The services keep running; scripts/demo.sh --stop stops them."
  exit 0
fi

if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]]; then
  cat <<EOF
The bundle is ready in $bundle, but there is no display to show the panel on.
Run it headless under Xvfb, click Start and take a screenshot:
  scripts/demo.sh --headless --start --screenshot /tmp/tvpanel.png
or start it yourself on a display, with the stand-ins first on PATH:
  WINSIM_STATE=$WINSIM_STATE PATH="$winsim_dir:\$PATH" $bundle/tvpanel
EOF
  exit 0
fi

echo "Starting the panel from $bundle"
exec "$bundle/tvpanel"
