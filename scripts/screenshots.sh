#!/usr/bin/env bash
# Grabs the main window (Simplified Chinese and English, stopped and running)
# and both dialogs into docs/screenshots/*.png on the offscreen platform, then
# photographs the window on Xvfb while a Start runs on the worker
# (main-during-start-*.png: the log lines so far, the starting state). The
# Chinese texts need the Noto CJK fonts (scripts/install-deps.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset dev >/dev/null
cmake --build --preset dev -j "${TV_JOBS:-2}" --target ui_screenshots ui_during_start
mkdir -p docs/screenshots
QT_QPA_PLATFORM=offscreen build/tests/ui/ui_screenshots docs/screenshots
command -v xvfb-run >/dev/null || { echo "screenshots.sh: xvfb-run is missing (package xvfb)" >&2; exit 1; }
xvfb-run -a -s "-screen 0 1024x768x24" env QT_QPA_PLATFORM=xcb build/tests/ui/ui_during_start docs/screenshots
