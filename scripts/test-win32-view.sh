#!/usr/bin/env bash
# The Win32 view under Wine on a virtual X server: tvpanel.exe starts on a
# scratch Windows bundle whose tools are scripted stand-ins, and the view
# test (the same program with a driver thread) checks captions in Simplified
# Chinese and English (and Traditional Chinese on the 64-bit build), clicks
# Start with the real mouse (xdotool), opens both dialogs, refuses bad input,
# saves, switches the language and stops. Runs for the 64-bit and, where
# Debian's i386 Wine is installed, the 32-bit build.
#   --screenshots   also copy the pictures to docs/screenshots/win32-*.png
#   --no-build      use the executables already built
# TV_VIEW_ARCHS="win64" limits the run to one build.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
screenshots=0 build=1
for arg in "$@"; do
  case "$arg" in
    --screenshots) screenshots=1 ;;
    --no-build) build=0 ;;
    --ci) ;;
    *) echo "usage: $0 [--screenshots] [--no-build]" >&2; exit 2 ;;
  esac
done

(( build )) && scripts/build-windows.sh --tests

source scripts/lib-wine.sh
# The bundle's path may hold only letters, digits and underscores.
work=$(mktemp -d "${TMPDIR:-/tmp}/tvview_XXXXXX")
cleanup() { tv_wine_cleanup; rm -rf "$work"; }
trap cleanup EXIT
trap 'exit 130' INT TERM

started=$SECONDS
tv_xvfb_start 1024x768
# The stand-ins for sc and net are found in the system folder; Wine runs them
# instead of its own when told to.
export WINEDLLOVERRIDES="mscoree,mshtml=;sc.exe,net.exe=n"
tv_wine_prefix "$root/build-win64/wine-view"
echo "Wine prefix ready after $((SECONDS - started)) s"
shots=$root/build-win64/view-screenshots
rm -rf "$shots"; mkdir -p "$shots"

winpath() { local p=$1; echo "Z:${p//\//\\}"; }

# A scratch Windows bundle in $1 with the programs of build folder $2.
make_bundle() {
  local b=$1 build=$2 language=$3
  mkdir -p "$b/runner/languages" "$b/runner/res/mysql" "$b/runner/res/php" "$b/runner/res/apache/conf" \
    "$b/runner/res/tvaccess" "$b/mysql/bin" "$b/php" "$b/apache/bin" "$b/apache/conf" "$b/apache/auth" \
    "$b/tarvo/www" "$b/tarvo/config" "$b/adminer" "$b/htdocs"
  cp bundle/runner/languages/*.ini "$b/runner/languages/"
  # The real bundles' descriptor: the log names the product by this title.
  printf '[product]\r\nid = tarvo\r\ntitle = Tarvo\r\n' >"$b/runner/config.ini"
  printf '{"language":"%s","apache":{"port":18080},"mysql":{"port":13306}}' "$language" >"$b/runner/config.user.json"
  printf '[mysqld]\r\nport=%%MYSQL_PORT%%\r\nbasedir="%%APP_LOCATION%%mysql"\r\n' >"$b/runner/res/mysql/my.ini"
  printf 'extension_dir="%%APP_LOCATION%%php\\ext"\r\n' >"$b/runner/res/php/php.ini"
  printf 'Listen %%APACHE_PORT%%\r\n' >"$b/runner/res/apache/conf/httpd.conf"
  local name
  for name in default adminer htdocs pro; do
    printf '<RequireAll>\r\n  %%AUTH_CONFIG%%\r\n</RequireAll>\r\n' >"$b/runner/res/tvaccess/$name.tvaccess"
  done
  printf '@echo INSTALLED\r\n' >"$b/runner/vc_detector_x86.bat"
  printf "<?php\n\$config->db->host = '127.0.0.1';\n\$config->db->port = '3306';\n\$config->db->password = '580917';\n" \
    >"$b/tarvo/config/my.php"
  local stub=$build/tests/win32view/tv_tool_stub.exe
  cp "$stub" "$b/php/php.exe"
  cp "$stub" "$b/apache/bin/httpd.exe"
  cp "$stub" "$b/apache/bin/htpasswd.exe"
  cp "$stub" "$b/mysql/bin/mysqld.exe"
  cp "$stub" "$b/mysql/bin/mysql.exe"
  cp "$build/tvpanel.exe" "$build/tests/win32view/tvpanel_viewtest.exe" "$b/"
}

# sc.exe and net.exe stand-ins in both system folders (32-bit programs see
# syswow64 as their system folder).
for dir in system32 syswow64; do
  [[ -d "$WINEPREFIX/drive_c/windows/$dir" ]] || continue
  cp build-win64/tests/win32view/tv_tool_stub.exe "$WINEPREFIX/drive_c/windows/$dir/sc.exe"
  cp build-win64/tests/win32view/tv_tool_stub.exe "$WINEPREFIX/drive_c/windows/$dir/net.exe"
done

# Answers the view test's requests (screenshots, a mouse click) until it ends.
serve() {
  local pid=$1 sync=$2 arch=$3 req name body
  while kill -0 "$pid" 2>/dev/null; do
    for req in "$sync"/*.req; do
      [[ -e "$req" ]] || continue
      name=$(basename "$req" .req)
      body=$(cat "$req")
      rm -f "$req"
      case "$name" in
        shot-*)
          read -r l t r b <<<"$body"
          sleep 0.7  # let the window paint
          import -window root -crop "$((r - l))x$((b - t))+$l+$t" +repage "$shots/win32-${name#shot-}-$arch.png"
          ;;
        click)
          read -r x y <<<"$body"
          xdotool mousemove "$x" "$y" click 1
          ;;
      esac
      touch "$sync/$name.ack"
    done
    sleep 0.2
  done
}

failed=0
run_view_test() {
  local arch=$1 language=$2
  local dir=$work/${arch}_$language
  local bundle=$dir/bundle state=$dir/state sync=$dir/sync
  mkdir -p "$state" "$sync"
  make_bundle "$bundle" "build-$arch" "$language"
  echo "== view test: $arch, $language"
  local t0=$SECONDS
  TV_STUB_STATE=$(winpath "$state") TV_VIEWTEST_SYNC=$(winpath "$sync") \
    timeout 240 wine "$bundle/tvpanel_viewtest.exe" "$language" >"$dir/out.txt" 2>"$dir/err.txt" &
  local pid=$!
  serve "$pid" "$sync" "$arch"
  local code=0
  wait "$pid" || code=$?
  tr -d '\r' <"$dir/out.txt"
  # The mouse click on Start reached the services: the stand-ins were asked.
  if ! grep -q '^net start apachetv' "$state/calls.log" 2>/dev/null; then
    echo "FAIL no 'net start apachetv' after the click on Start"
    code=1
  fi
  if (( code != 0 )); then
    echo "FAIL view test $arch $language (exit $code); Wine's messages:"
    tail -20 "$dir/err.txt"
    failed=1
  fi
  echo "   ($((SECONDS - t0)) s)"
}

# tvpanel.exe itself: it starts on the bundle and shows its window with the
# caption of the saved language (the view test drives the same program).
run_program() {
  local arch=$1 language=$2 title=$3
  local dir=$work/${arch}_program_$language
  mkdir -p "$dir/state"
  make_bundle "$dir/bundle" "build-$arch" "$language"
  echo "== tvpanel.exe: $arch, $language"
  TV_STUB_STATE=$(winpath "$dir/state") timeout 120 wine "$dir/bundle/tvpanel.exe" >"$dir/out.txt" 2>&1 &
  local pid=$! window=""
  for _ in $(seq 1 150); do
    window=$(xdotool search --name "^${title}\$" 2>/dev/null | head -1 || true)
    [[ -n "$window" ]] && break
    sleep 0.2
  done
  if [[ -z "$window" ]]; then
    echo "FAIL tvpanel.exe ($arch) showed no window titled \"$title\""
    failed=1
  else
    echo "ok   tvpanel.exe ($arch) shows \"$title\""
  fi
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

archs=(win64)
if [[ -n "${TV_VIEW_ARCHS:-}" ]]; then
  read -ra archs <<<"$TV_VIEW_ARCHS"  # e.g. "win64" while working on the view
elif [[ -e /usr/lib/wine/i386-windows/kernel32.dll || -x /usr/lib/wine/wine ]] &&
   [[ $(dpkg-query -W -f='${Status}' wine32:i386 2>/dev/null || true) == "install ok installed" ]]; then
  archs+=(win32)
else
  echo "NOTE: Debian's i386 Wine (wine32) is not installed: the 32-bit tvpanel.exe is built but not run."
fi

for arch in "${archs[@]}"; do
  # The title shows the project's version, as CMake has it for this build.
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=\([0-9]*\.[0-9]*\.[0-9]*\).*/\1/p' "build-$arch/CMakeCache.txt")
  run_program "$arch" zh_cn "塔沃集成运行环境 $version"
  languages=(zh_cn en)
  # Traditional Chinese once: its captions are the longest Chinese ones.
  [[ $arch == win64 ]] && languages+=(zh_tw)
  for language in "${languages[@]}"; do run_view_test "$arch" "$language"; done
done

if (( screenshots )); then
  for f in "$shots"/win32-*-win64.png; do
    [[ -e "$f" ]] || continue
    base=$(basename "$f" -win64.png)
    cp "$f" "docs/screenshots/$base.png"
  done
  echo "Screenshots copied to docs/screenshots/"
fi
echo "Win32 view tests: $((SECONDS - started)) s"
(( failed == 0 )) || { echo "Win32 view tests FAILED"; exit 1; }
echo "Win32 view tests passed (${archs[*]})."
