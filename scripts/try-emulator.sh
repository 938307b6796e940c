#!/usr/bin/env bash
# Try the program without a controller: builds both, starts the controller emulator on
# a pseudo-terminal and then the program. The emulator's port is in the program's port
# list for as long as the emulator runs; it stops when the program is closed.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target torvane-config torvane-emulator
build/tools/torvane-emulator "$@" &
emulator=$!
trap 'kill "$emulator" 2>/dev/null; wait "$emulator" 2>/dev/null || true' EXIT
sleep 0.5
build/torvane-config
