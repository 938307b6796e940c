#!/usr/bin/env bash
# Takes a picture of each page of the window under a virtual X server and saves them as
# docs/screenshots/basic.png, pedal-assist.png and throttle-handle.png. The window test
# does the work when TORVANE_SCREENSHOT_DIR names the folder; the program itself reads
# no environment variables.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target tst_main_window
out="$PWD/docs/screenshots"
mkdir -p "$out"
env -u QT_QPA_PLATFORM TORVANE_SCREENSHOT_DIR="$out" \
    xvfb-run -a -s "-screen 0 1280x1024x24" \
    "$build/tests/tst_main_window" pageScreenshots
ls -l "$out"
