#!/usr/bin/env bash
# Installs what is missing, builds everything twice (plain, and under AddressSanitizer
# with UndefinedBehaviorSanitizer) and runs the whole test suite in both trees, the
# libFuzzer targets and the Debian package check; then the Windows build under Wine when
# the Qt kit for Windows is on the machine (it says so when it skips that). Ends with the time each stage took and
# one line in ctest's form that counts every test of both trees and the two other checks.
#
# Stages overlap where one of them mostly waits: the tests spend most of their time on
# the serial line at 1200 baud, so the sanitizer tree and the fuzz targets build at low
# priority beside the plain tree's tests and the package check, and the fuzz targets
# run at low priority beside the sanitizer tree's tests. The output of a stage that runs
# in the background is shown when it ends.
set -uo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

timings=()
failed_stages=()
started() { date +%s; }
record() { # name start status
    timings+=("$(printf '%-40s %5d s  %s' "$1" $(($(date +%s) - $2)) "$([ "$3" -eq 0 ] && echo ok || echo FAILED)")")
    [ "$3" -eq 0 ] || failed_stages+=("$1")
}
# Runs a stage in the foreground: name, command...
stage() {
    local name=$1 t0
    shift
    t0=$(started)
    echo "== $name"
    "$@"
    record "$name" "$t0" $?
}
# Starts a stage in the background at low priority, its output kept: name, command...
# Its pid is left in $! for finish.
background() {
    local name=$1
    shift
    (
        t0=$(started)
        renice -n 10 "$BASHPID" >/dev/null
        "$@" >"$logs/$name.log" 2>&1
        status=$?
        echo "$t0 $status" >"$logs/$name.status"
    ) &
}
# Waits for a background stage, shows its output and records it: name pid.
finish() {
    local name=$1 t0 status
    wait "$2"
    read -r t0 status <"$logs/$name.status"
    echo "== $name (ran in the background)"
    cat "$logs/$name.log"
    record "$name" "$t0" "$status"
}
# ctest's summary: passed, failed and total tests of one run, from its log.
counts() {
    sed -n 's/^[0-9]*% tests passed, \([0-9]*\) tests\{0,1\} failed out of \([0-9]*\)$/\1 \2/p' "$1" | tail -n 1
}

t_all=$(started)
stage "install missing packages" scripts/install-deps.sh

# A compiler cache that the machine already has (ccache's, filled by a developer's
# builds) is read, never written: the command leaves the machine as it found it.
# Paths are taken relative to the checkout, so a clone elsewhere finds the same
# entries. TORVANE_CCACHE_STORE=1 lets a run store what it compiles.
if command -v ccache >/dev/null; then
    export CMAKE_CXX_COMPILER_LAUNCHER=ccache CMAKE_C_COMPILER_LAUNCHER=ccache
    export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1 CCACHE_TEMPDIR=$logs/ccache
    if [ "${TORVANE_CCACHE_STORE:-0}" != 1 ]; then
        export CCACHE_READONLY=1 CCACHE_NOSTATS=1
    fi
fi
[ ${#failed_stages[@]} -eq 0 ] || { echo "cannot install the packages the build needs" >&2; exit 1; }

configure_plain() { cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null; }
build_plain() { configure_plain && cmake --build build -j "$jobs"; }
stage "plain tree: build" build_plain

# The sanitizer tree builds what its tests need; the benchmarks are built in the plain
# tree only. The fuzz targets are built right after it, in their own clang tree.
build_sanitize() {
    cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTORVANE_SANITIZE=ON \
        -DTORVANE_BUILD_BENCH=OFF >/dev/null && cmake --build build-sanitize -j "$jobs"
}
background "sanitizer tree: build" build_sanitize
sanitize_pid=$!

plain_tests() { (cd build && ctest --output-on-failure -j "$((jobs * 2))") | tee "$logs/plain-ctest"; }
stage "plain tree: tests" plain_tests

# The Debian package, checked without installing it: its pieces, lintian, its
# dependencies, and the unpacked program starting and ending cleanly on Alt+X.
stage "package check" scripts/package-check.sh build

finish "sanitizer tree: build" "$sanitize_pid"

# libFuzzer targets (receive dispatch; profile reader and integer parser), about a
# minute each from the committed seed corpus; a finding fails the run.
background "fuzz targets: build and 60 s each" env FUZZ_SECONDS=60 scripts/fuzz.sh
fuzz_pid=$!

sanitize_tests() {
    (cd build-sanitize && ctest --output-on-failure -j "$((jobs * 2))") | tee "$logs/sanitize-ctest"
}
stage "sanitizer tree: tests" sanitize_tests
finish "fuzz targets: build and 60 s each" "$fuzz_pid"

# The Windows build under Wine, when this machine has the Qt kit for Windows. Building
# the kit takes an hour or more, so the test command never does it itself.
win_cache=${TORVANE_WIN_CACHE:-$HOME/.cache/torvane}
win_stage="Windows build and Wine tier"
win_ran=0
if [ -f "$win_cache/qt-6.4.2-mingw64/lib/cmake/Qt6SerialPort/Qt6SerialPortConfig.cmake" ] &&
    [ -f "$win_cache/qtserialport-wine/Qt6SerialPort.dll" ]; then
    stage "$win_stage" scripts/windows.sh --tests
    win_ran=1
else
    echo "== $win_stage: SKIPPED, no Qt kit for Windows in $win_cache"
    echo "   (build it once, an hour or more: nice -n 19 scripts/windows-toolchain.sh)"
    timings+=("$(printf '%-40s %5s    %s' "$win_stage" - "skipped (no Qt kit for Windows)")")
fi

echo
echo "== time per stage (background stages overlap the ones beside them)"
printf '%s\n' "${timings[@]}"
printf '%-40s %5d s\n' "whole test command" $(($(date +%s) - t_all))
echo

# One summary in ctest's form: both trees' tests, the package check and the fuzzing.
failed=0
total=0
for log in "$logs/plain-ctest" "$logs/sanitize-ctest"; do
    f="" t=""
    read -r f t < <(counts "$log")
    if [ -z "${t:-}" ]; then
        f=1 t=1 # the tree did not get as far as its tests
    fi
    failed=$((failed + f))
    total=$((total + t))
done
win_names=()
[ "$win_ran" = 1 ] && win_names=("$win_stage")
for name in "package check" "fuzz targets: build and 60 s each" "${win_names[@]}"; do
    total=$((total + 1))
    printf '%s\n' "${failed_stages[@]}" | grep -qxF "$name" && failed=$((failed + 1))
done
passed=$((total - failed))
[ ${#failed_stages[@]} -eq 0 ] || echo "failed stages: $(printf '%s; ' "${failed_stages[@]}")"
echo "$((passed * 100 / total))% tests passed, $failed tests failed out of $total"
[ ${#failed_stages[@]} -eq 0 ]
