#!/usr/bin/env bash
# The Win32 view under Wine on a virtual X server (tests/wine/test_view.py):
# tvpanel.exe with the window driver inside on a Windows test bundle whose
# services run under Wine's service manager; captions in the three
# languages, Start clicked with the real mouse, both dialogs with refused and
# saved input, the prompts, the language switch and Stop, for the 64-bit and,
# where Debian's i386 Wine is installed, the 32-bit build. Then the window
# with the keyboard alone (tests/wine/test_keyboard.py) and at 96, 144 and
# 192 DPI in the three languages (tests/wine/test_dpi.py).
#   --screenshots   also renew docs/screenshots/win32-*.png
#   --no-build      use the executables already built
#   --keep          keep the temporary folder (prefix, bundles, pictures)
# TV_VIEW_ARCHS="win64" limits the run to one build. One test alone:
#   pytest-3 tests/wine/test_view.py -k win64-en
set -euo pipefail
cd "$(dirname "$0")/.."
args=()
for arg in "$@"; do
  case "$arg" in
    --screenshots|--no-build|--keep) args+=("$arg") ;;
    --ci) ;;
    *) echo "usage: $0 [--screenshots] [--no-build] [--keep]" >&2; exit 2 ;;
  esac
done
scripts/install-deps.sh --windows
# Every wait of the tests has its own limit; this one guards the whole run.
exec timeout --kill-after=60 1800 pytest-3 tests/wine/test_ids.py tests/wine/test_view.py tests/wine/test_keyboard.py tests/wine/test_dpi.py "${args[@]}"
