#!/usr/bin/env bash
# Installs what is missing, builds everything twice (plain, and under AddressSanitizer
# with UndefinedBehaviorSanitizer) and runs the whole test suite in both trees, the
# libFuzzer targets and the Debian package check.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"
(cd build && ctest --output-on-failure -j "$jobs")

# The Debian package, checked without installing it: its pieces, lintian, its
# dependencies, and the unpacked program starting and ending cleanly on Alt+X.
scripts/package-check.sh build

# libFuzzer targets (receive dispatch; profile reader and integer parser), about a
# minute each from the committed seed corpus; a finding fails the run.
FUZZ_SECONDS=60 scripts/fuzz.sh

cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTORVANE_SANITIZE=ON >/dev/null
cmake --build build-sanitize -j "$jobs"
(cd build-sanitize && ctest --output-on-failure -j "$jobs")
