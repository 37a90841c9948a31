#!/usr/bin/env bash
# Grabs the main window (Simplified Chinese and English, stopped and running)
# and both dialogs into docs/screenshots/*.png. Runs on the offscreen platform;
# the Chinese texts need the Noto CJK fonts (scripts/install-deps.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "${TV_JOBS:-2}" --target ui_screenshots
mkdir -p docs/screenshots
QT_QPA_PLATFORM=offscreen build/tests/ui/ui_screenshots docs/screenshots
