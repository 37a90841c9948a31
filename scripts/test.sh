#!/usr/bin/env bash
# The one test command: installs what it needs, builds, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=${TV_JOBS:-$(nproc)}

scripts/install-deps.sh

echo "== Layers: no include from a lower layer to a higher one"
scripts/check-layers.sh

# Every build is a preset of CMakePresets.json; warnings are errors in all.
echo "== Build and test (Linux)"
cmake --preset dev
cmake --build --preset dev -j "$jobs"
ctest --preset dev -j "$jobs"

echo "== Core tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake --preset asan
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs"

# Further stages (Windows build under Wine, the Win32 view under Wine, fuzzing,
# end to end, the Windows program end to end under Wine) add themselves here.
for stage in scripts/test-windows.sh scripts/test-reproducible.sh scripts/test-win32-view.sh scripts/fuzz.sh scripts/test-e2e.sh scripts/test-wine-e2e.sh; do
  # A stage that is missing or cannot run fails the command: it must never be
  # skipped without a word.
  if [[ ! -f "$stage" ]]; then
    echo "test.sh: the stage $stage is missing" >&2
    exit 1
  fi
  if [[ ! -x "$stage" ]]; then
    echo "test.sh: the stage $stage is not executable" >&2
    exit 1
  fi
  echo "== $stage"
  "$root/$stage" --ci
done
echo "All tests passed."
