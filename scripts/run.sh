#!/usr/bin/env bash
# Installs what is missing, builds everything the package holds (the program, Help.pdf,
# torvane-cli and its manual page) and starts the program.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target torvane-installables
exec build/torvane-config
