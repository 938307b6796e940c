#!/usr/bin/env bash
# Runs the tests that talk over a pseudo-terminal while freezing one of their processes
# (a test program, torvane-cli or the emulator) for 150-300 ms at random moments, over
# and over: what a busy or overcommitted machine does to a thread now and then. A reply
# must still arrive whole and every operation end as it would on a quiet machine.
#
#   scripts/stall-check.sh [BUILD_DIR] [CTEST_REGEX]
#
# Not part of the test command: a run takes several minutes and its stalls are random.
set -uo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
regex=${2:-'tst_comm|e2e_faults|e2e_readwrite|e2e_operations|cli_e2e|soak'}
[ -x "$build/torvane-cli" ] || { echo "no built tree in $build" >&2; exit 2; }

stall() {
    local pattern="^($build/tests/tst_|$build/torvane-|$build/tools/torvane-)"
    while :; do
        mapfile -t pids < <(pgrep -f "$pattern")
        if [ ${#pids[@]} -gt 0 ]; then
            local pid=${pids[$((RANDOM % ${#pids[@]}))]}
            kill -STOP "$pid" 2>/dev/null
            sleep "0.$((150 + RANDOM % 150))"
            kill -CONT "$pid" 2>/dev/null
        fi
        sleep "0.$((300 + RANDOM % 600))"
    done
}
stall &
staller=$!
# Never leave a process frozen behind.
trap 'kill "$staller" 2>/dev/null; pkill -CONT -f "^$build/" 2>/dev/null' EXIT

(cd "$build" && ctest -R "$regex" -j3 --output-on-failure)
