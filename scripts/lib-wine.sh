# Shared set-up for the scripts that run Windows programs under Wine on a
# virtual X server. Source it, then call the functions:
#   tv_wine_prefix DIR      a Wine prefix in DIR (made once), Chinese-capable fonts
#   tv_xvfb_start [WxH]     a private Xvfb display, exported as DISPLAY
#   tv_wine_cleanup         stops the prefix's wineserver and the X server
# Both are cleaned up by tv_wine_cleanup, which callers put in their EXIT trap.

tv_wine_pids=()

# A Wine prefix in $1 (64-bit; it also runs 32-bit programs when Debian's
# wine32 is installed). The first start takes a while; later ones reuse it.
tv_wine_prefix() {
  export WINEPREFIX=$1 WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-"mscoree,mshtml="}
  mkdir -p "$WINEPREFIX"
  if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
    wineboot --init >/dev/null 2>&1 || true
    wineserver -w
  fi
  # Chinese text needs a font with CJK glyphs behind the default dialog font.
  wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v Tahoma /d "Noto Sans CJK SC" /f >/dev/null 2>&1
  wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "MS Shell Dlg" /d "Noto Sans CJK SC" /f >/dev/null 2>&1
  wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "MS Shell Dlg 2" /d "Noto Sans CJK SC" /f >/dev/null 2>&1
  # Wine's default scheme has a near-white hot-tracking colour (links would be
  # barely visible); Windows' own default is this blue.
  wine reg add 'HKCU\Control Panel\Colors' /v HotTrackingColor /d "0 102 204" /f >/dev/null 2>&1
  # No window manager runs on the test display: Wine draws the title bars.
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f >/dev/null 2>&1
  # The caption buttons are glyphs of Wine's Marlett font (Debian's
  # fonts-wine), which Wine finds only in the prefix's font folder.
  if [[ -f /usr/share/wine/fonts/marlett.ttf ]]; then
    cp /usr/share/wine/fonts/marlett.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
  fi
  # Keep the prefix's server up between the commands of one run.
  wineserver -p >/dev/null 2>&1 || true
}

# A private X server; DISPLAY points to it afterwards.
tv_xvfb_start() {
  local size=${1:-1024x768} n
  for n in $(seq 91 140); do
    [[ -e /tmp/.X$n-lock || -e /tmp/.X11-unix/X$n ]] && continue
    Xvfb ":$n" -screen 0 "${size}x24" -nolisten tcp >/dev/null 2>&1 &
    tv_wine_pids+=($!)
    export DISPLAY=":$n"
    local i
    for i in $(seq 1 50); do
      xdpyinfo >/dev/null 2>&1 && return 0
      sleep 0.1
    done
    echo "Xvfb did not start on :$n" >&2
    return 1
  done
  echo "no free X display number" >&2
  return 1
}

tv_wine_cleanup() {
  if [[ -n "${WINEPREFIX:-}" ]]; then wineserver -k >/dev/null 2>&1 || true; fi
  local pid
  for pid in "${tv_wine_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  tv_wine_pids=()
}
