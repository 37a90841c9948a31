#!/usr/bin/env bash
# The Windows program end to end under Wine (tests/wine/test_e2e.py): a fresh
# Wine prefix whose server stays up for the run (wineserver -p), a Windows
# test bundle in C:\tvwine\ whose tools are small Windows programs of ours
# (winsim/windows), our sc.exe in the prefix's system folder, and
# tvpanel.exe on a private Xvfb display, clicked and keyed with xdotool.
# The services alone, then the panel: a second start, Start with the
# password proposal, the services seen and stopped from outside, Stop, a held
# Apache port moved, Uninstall, Alt+F4, nothing left running.
#
#   scripts/test-wine-e2e.sh [--ci] [--keep] [--panel FILE] [--screenshot FILE] [--no-build]
#
# --ci: no questions; --keep: leave the temporary folder; --panel: the
# tvpanel.exe to test (default: the Windows build's); --screenshot: save a
# picture of the panel after Start. The ports are free ones unless
# TV_WINE_APACHE_PORT / TV_WINE_MYSQL_PORT say otherwise. One step alone:
#   pytest-3 tests/wine/test_e2e.py -k second_start
set -euo pipefail
cd "$(dirname "$0")/.."
args=()
while (($#)); do
  case $1 in
    --ci) shift ;;
    --keep|--no-build) args+=("$1"); shift ;;
    --panel|--screenshot) args+=("$1" "$(realpath -m "$2")"); shift 2 ;;
    -h|--help) sed -n '2,19p' "$0"; exit 0 ;;
    *) echo "test-wine-e2e.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
scripts/install-deps.sh --windows
# Every wait of the tests has its own limit; this one guards the whole run.
exec timeout --kill-after=60 1500 pytest-3 tests/wine/test_e2e.py tests/wine/test_crash.py "${args[@]}"
