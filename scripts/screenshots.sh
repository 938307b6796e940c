#!/usr/bin/env bash
# Takes a picture of each page of the window, connected to the controller emulator after
# Read Flash (a controller's values and identity), on a virtual X server with a window
# manager, and saves them as docs/screenshots/basic.png, pedal-assist.png and
# throttle-handle.png. The window test does the work when TORVANE_SCREENSHOT_DIR names
# the folder; the program itself reads no environment variables.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target tst_window_system
out="$PWD/docs/screenshots"
mkdir -p "$out"
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}
TORVANE_SCREENSHOT_DIR="$out" \
    tests/x11/run-under-x.sh 1280x1024 "$build/tests/tst_window_system" pageScreenshots
ls -l "$out"
