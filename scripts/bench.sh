#!/usr/bin/env bash
# Builds the benchmarks in a release tree and prints one table: the link operations
# against the controller emulator at line speed, start-up time and peak memory beside
# the same window built from stock Qt classes (offscreen, and on a virtual X display
# when Xvfb is installed), profile load and save, and the file writes of one save. Then
# the soak (500 Write Flash and Read Flash cycles, emulator unpaced) runs as a check of
# memory, descriptors and values. Figures only: nothing here passes or fails on speed.
#
#   scripts/bench.sh                  everything, the soak included
#   BENCH_SOAK_CYCLES=0 scripts/bench.sh   without the soak
#   BENCH_RUNS=9 scripts/bench.sh          runs per operation (default 5)
#   BENCH_STARTS=21 scripts/bench.sh       starts of each start-up probe (default 11)
#   BENCH_CALLGRIND=1 scripts/bench.sh     instead: the instructions of the program's start
#       and of the stock window's with the program's set-up (callgrind), to the first frame
#       and after it, split by where they go; they hold on a busy machine, where time does not
set -euo pipefail
cd "$(dirname "$0")/.."

build=${BENCH_BUILD_DIR:-build-bench}
runs=${BENCH_RUNS:-5}
soak=${BENCH_SOAK_CYCLES:-500}
starts=${BENCH_STARTS:-11}

source=.
bench_dir="$build/bench"
tests_dir="$build/tests"

# Callgrind names the functions it counts: a tree with symbols (RelWithDebInfo), where
# the points it splits at are not inlined away.
if [ "${BENCH_CALLGRIND:-0}" = 1 ]; then
    build=${BENCH_BUILD_DIR:-build-callgrind}
    cmake -S "$source" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        ${CMAKE_CXX_COMPILER_LAUNCHER:+-DCMAKE_CXX_COMPILER_LAUNCHER=$CMAKE_CXX_COMPILER_LAUNCHER} >/dev/null
    cmake --build "$build" -j "$(nproc)" --target bench_startup_window bench_window_tree \
        bench_stock_setup_window
    export QT_QPA_PLATFORM=offscreen
    tree=$(mktemp -d)
    trap 'rm -rf "$tree"' EXIT
    "$build/bench/bench_window_tree" "$tree" 2>/dev/null
    bench/startup-callgrind.sh "$build/bench/bench_startup_window" \
        "$build/bench/bench_stock_setup_window@$tree"
    exit
fi

cmake -S "$source" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    ${CMAKE_CXX_COMPILER_LAUNCHER:+-DCMAKE_CXX_COMPILER_LAUNCHER=$CMAKE_CXX_COMPILER_LAUNCHER} >/dev/null
cmake --build "$build" -j "$(nproc)" --target bench_operations bench_startup bench_profile bench_cli tst_soak

export QT_QPA_PLATFORM=offscreen
quiet='XDG_RUNTIME_DIR|propagateSizeHints'
# The emulator's announcements and the probes' port lists stay in a folder of our own.
export XDG_RUNTIME_DIR=$(mktemp -d)

echo "machine: $(nproc) CPUs, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'),"\
     "$(awk '/MemTotal/ {printf "%.1f GiB", $2 / 1048576}' /proc/meminfo)"
out=$(mktemp -d)
xvfb=
trap '[ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null; rm -rf "$out" "$XDG_RUNTIME_DIR"' EXIT
"$bench_dir/bench_operations" "$runs" >"$out/operations" 2> >(grep -Ev "$quiet" >&2)
"$bench_dir/bench_startup" "$starts" >"$out/startup" 2> >(grep -Ev "$quiet" >&2)
# The same on an X server, as a desktop shows the window: a virtual display of our own.
if command -v Xvfb >/dev/null; then
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$out/display" 2>/dev/null &
    xvfb=$!
    # Xvfb writes its display number once it takes clients.
    for _ in $(seq 100); do
        [ -s "$out/display" ] && break
        sleep 0.1
    done
    display=$(cat "$out/display")
    DISPLAY=:$display QT_QPA_PLATFORM=xcb "$bench_dir/bench_startup" "$starts" >>"$out/startup" \
        2> >(grep -Ev "$quiet" >&2)
fi
"$bench_dir/bench_profile" >"$out/profile" 2> >(grep -Ev "$quiet" >&2)
# The command-line tool runs as its own process; its messages are not part of the table.
"$bench_dir/bench_cli" "$runs" >"$out/cli" 2>/dev/null

# One table of every program's rows (lines that start in the first column), then the
# programs' notes on where the time goes (indented lines).
echo
printf "%-34s %14s %14s %8s  %s\n" "figure" "measured" "floor/base" "ratio" "note"
cat "$out/operations" "$out/startup" "$out/profile" "$out/cli" | grep -E '^[^[:space:]]'
cat "$out/operations" "$out/startup" "$out/profile" | grep -Ev '^[^[:space:]]'

if [ "$soak" -gt 0 ]; then
    echo
    echo "soak: $soak Write Flash and Read Flash cycles against the unpaced emulator"
    # QtTest stops a test function after 5 minutes unless told otherwise.
    QTEST_FUNCTION_TIMEOUT=3600000 TORVANE_SOAK_CYCLES=$soak "$tests_dir/tst_soak" soak 2>&1 | grep -Ev "$quiet" |
        grep -E "QINFO|PASS|FAIL|Totals|Loc"
fi
