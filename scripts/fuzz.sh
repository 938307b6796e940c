#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer, UndefinedBehavior-
# Sanitizer) and runs each for a bounded time from its seed corpus in fuzz/corpus/.
# Any finding (a crash, a sanitizer report, a broken property, a leak, a time-out)
# fails the script; the input that caused it is left in build-fuzz/findings/.
#
#   scripts/fuzz.sh               every target, 60 s each
#   FUZZ_SECONDS=300 scripts/fuzz.sh link_dispatch
#
# The committed corpus is only read: inputs the run finds are kept in build-fuzz/corpus.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-60}
build=${FUZZ_BUILD_DIR:-build-fuzz}
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(link_dispatch profile_text)

cmake -S fuzz -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" -j "$(nproc)" --target "${targets[@]/#/fuzz_}"

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
mkdir -p "$build/findings"

status=0
for target in "${targets[@]}"; do
    work="$build/corpus/$target"
    mkdir -p "$work"
    echo "== fuzz_$target: ${seconds} s"
    if ! "$build/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -max_len=4096 -print_final_stats=1 -artifact_prefix="$build/findings/$target-" \
        "$work" "fuzz/corpus/$target" 2>"$build/fuzz_$target.log"; then
        echo "fuzz_$target: FINDING (log: $build/fuzz_$target.log)"
        grep -E "ERROR|property violated|SUMMARY|Test unit written" "$build/fuzz_$target.log" || true
        status=1
    else
        grep -E "^stat::number_of_executed_units|^stat::peak_rss_mb" "$build/fuzz_$target.log" || true
        echo "fuzz_$target: no finding"
    fi
done
exit $status
