#!/usr/bin/env bash
# The Windows build: cross-compiles both programs (scripts/build-windows.sh)
# and the core's tests with mingw-w64 and runs the tests under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
export WINEDEBUG=-all
export WINEPREFIX=${WINEPREFIX:-$PWD/build-win64/wine}
mkdir -p "$WINEPREFIX"

# Both programs (checked to import only system DLLs), and the tests.
scripts/build-windows.sh --tests
# The first start of Wine sets up its prefix; do it outside the tests' time.
wineboot --init >/dev/null 2>&1 || true
ctest --test-dir build-win64 --output-on-failure

echo "Windows build: 64-bit tests passed under Wine; both programs built."
