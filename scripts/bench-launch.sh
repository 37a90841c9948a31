#!/usr/bin/env bash
# The launch benchmark under Wine (tests/wine/bench_launch.py): on a private
# Xvfb display and a fresh Wine prefix, starts tvpanel.exe on a Windows test
# bundle and Wine's notepad five times each, alternately, and prints the
# median time from the start to the shown, answering window of each and
# their ratio. Prints figures; asserts nothing about them.
#
#   scripts/bench-launch.sh [--panel FILE] [--no-build] [--rounds N]
#
# --panel: the tvpanel.exe to time (default: the Windows build's), e.g. an
# older build to compare with; --rounds: runs of each program (default 5).
set -euo pipefail
cd "$(dirname "$0")/.."
args=()
while (($#)); do
  case $1 in
    --no-build) args+=("$1"); shift ;;
    --panel) args+=("$1" "$(realpath -m "$2")"); shift 2 ;;
    --rounds) export TV_BENCH_ROUNDS=$2; shift 2 ;;
    -h|--help) sed -n '2,12p' "$0"; exit 0 ;;
    *) echo "bench-launch.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
scripts/install-deps.sh --windows
exec timeout --kill-after=60 900 pytest-3 -q tests/wine/bench_launch.py "${args[@]}"
