#!/usr/bin/env bash
# The Windows build: cross-compiles the core and its tests with mingw-w64 and
# runs them under Wine. Also builds the core for 32-bit Windows.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${TV_JOBS:-$(nproc)}

scripts/install-deps.sh --windows

export WINEDEBUG=-all
export WINEPREFIX=${WINEPREFIX:-$PWD/build-win64/wine}
mkdir -p "$WINEPREFIX"

cmake --preset win64
cmake --build --preset win64 -j "$jobs"
# The first start of Wine sets up its prefix; do it outside the tests' time.
wineboot --init >/dev/null 2>&1 || true
ctest --preset win64

cmake --preset win32
cmake --build --preset win32 -j "$jobs"
echo "Windows build: 64-bit tests passed under Wine; 32-bit core built."
