#!/usr/bin/env bash
# Builds the benchmarks in a release tree and prints one table: the link operations
# against the controller emulator at line speed, start-up time and peak memory beside
# an empty window, profile load and save, and the file writes of one save. Then the
# soak (500 Write Flash and Read Flash cycles, emulator unpaced) runs as a check of
# memory, descriptors and values. Figures only: nothing here passes or fails on speed.
#
#   scripts/bench.sh                  everything, the soak included
#   BENCH_SOAK_CYCLES=0 scripts/bench.sh   without the soak
#   BENCH_RUNS=9 scripts/bench.sh          runs per operation (default 5)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${BENCH_BUILD_DIR:-build-bench}
runs=${BENCH_RUNS:-5}
soak=${BENCH_SOAK_CYCLES:-500}

source=.
bench_dir="$build/bench"
tests_dir="$build/tests"

cmake -S "$source" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$(nproc)" --target bench_operations bench_startup bench_profile tst_soak

export QT_QPA_PLATFORM=offscreen
quiet='XDG_RUNTIME_DIR|propagateSizeHints'

echo "machine: $(nproc) CPUs, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'),"\
     "$(awk '/MemTotal/ {printf "%.1f GiB", $2 / 1048576}' /proc/meminfo)"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
"$bench_dir/bench_operations" "$runs" >"$out/operations" 2> >(grep -Ev "$quiet" >&2)
"$bench_dir/bench_startup" >"$out/startup" 2> >(grep -Ev "$quiet" >&2)
"$bench_dir/bench_profile" >"$out/profile" 2> >(grep -Ev "$quiet" >&2)

# One table of every program's rows (lines that start in the first column), then the
# programs' notes on where the time goes (indented lines).
echo
printf "%-34s %14s %14s %8s  %s\n" "figure" "measured" "floor/base" "ratio" "note"
cat "$out/operations" "$out/startup" "$out/profile" | grep -E '^[^[:space:]]'
cat "$out/operations" "$out/startup" "$out/profile" | grep -Ev '^[^[:space:]]'

if [ "$soak" -gt 0 ]; then
    echo
    echo "soak: $soak Write Flash and Read Flash cycles against the unpaced emulator"
    # QtTest stops a test function after 5 minutes unless told otherwise.
    QTEST_FUNCTION_TIMEOUT=3600000 TORVANE_SOAK_CYCLES=$soak "$tests_dir/tst_soak" soak 2>&1 | grep -Ev "$quiet" |
        grep -E "QINFO|PASS|FAIL|Totals|Loc"
fi
