# Shared set-up for the shell scripts that run Windows programs under Wine on
# a virtual X server (scripts/test-windows.sh; the runs of tests/wine have it
# as fixtures). Source it, then call the functions:
#   tv_wine_prefix DIR      a Wine prefix in DIR (made once), Chinese-capable fonts,
#                           the caption buttons' font
#   tv_xvfb_start [WxH]     a private Xvfb display, exported as DISPLAY
#   tv_wine_cleanup         stops the prefix's wineserver and the X server
# Both are cleaned up by tv_wine_cleanup, which callers put in their EXIT trap.

tv_wine_pids=()

# A Wine prefix in $1 (64-bit; it also runs 32-bit programs when Debian's
# wine32 is installed), with the settings of the tests under Wine (fonts,
# colours, no window manager: tests/wine/harness.py), and its server up
# between the commands of one run. The first start takes a while; later ones
# reuse it. Returns non-zero when the prefix could not be made.
tv_wine_prefix() {
  export WINEPREFIX=$1 WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-"mscoree,mshtml="}
  python3 "$(dirname "${BASH_SOURCE[0]}")/../tests/wine/harness.py" prefix "$WINEPREFIX"
}

# A private X server (Xvfb picks a free display number itself, so parallel
# runs never share one); DISPLAY points to it afterwards.
tv_xvfb_start() {
  local size=${1:-1024x768} display fd
  exec {fd}< <(exec Xvfb -displayfd 1 -screen 0 "${size}x24" -nolisten tcp 2>/dev/null)
  tv_wine_pids+=($!)
  if ! read -r -t 30 display <&"$fd" || [[ -z $display ]]; then
    echo "lib-wine.sh: Xvfb did not start" >&2
    return 1
  fi
  export DISPLAY=":$display"
}

tv_wine_cleanup() {
  if [[ -n "${WINEPREFIX:-}" ]]; then
    timeout 30 wineserver -k >/dev/null 2>&1 || true
    timeout 30 wineserver -w >/dev/null 2>&1 || true
  fi
  local pid
  for pid in "${tv_wine_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  tv_wine_pids=()
}
