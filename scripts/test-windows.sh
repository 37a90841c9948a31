#!/usr/bin/env bash
# The Windows build: cross-compiles both programs (scripts/build-windows.sh)
# and the core's tests with mingw-w64 and runs the tests under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib-wine.sh
trap tv_wine_cleanup EXIT

# Both programs (checked to import only system DLLs), and the tests.
scripts/build-windows.sh --tests
# The first start of Wine sets up its prefix; do it outside the tests' time.
tv_wine_prefix "${WINEPREFIX:-$PWD/build-win64/wine}"
# The shell's desktop, through which the elevated panel opens addresses,
# runs only on a display.
tv_xvfb_start
ctest --preset win64

echo "Windows build: 64-bit tests passed under Wine; both programs built."
