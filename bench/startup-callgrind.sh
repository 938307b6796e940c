#!/usr/bin/env bash
# Instructions of a start-up probe under callgrind, every thread counted: from the start
# to the window's first frame, split by where they go, then from the first frame to the
# probe's exit request, and the teardown. Instruction counts barely move with the
# machine's load, where wall time on a shared machine does not.
#
#   bench/startup-callgrind.sh PROBE[@ARGUMENT] ...   e.g. build/bench/bench_startup_window
#
# The stock windows take the folder bench_window_tree wrote their description to:
# build/bench/bench_stock_setup_window@FOLDER.
#
# The first frame is where the program's after-first-frame work begins
# (torvane::FirstFrame::runNow), or, for a probe that has none, where the probe asks to
# quit right after its first frame. Offscreen unless QT_QPA_PLATFORM says otherwise.
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: $0 PROBE [PROBE...]" >&2; exit 2; }
command -v valgrind >/dev/null || { echo "$0: valgrind is not installed" >&2; exit 1; }
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# label and the function whose inclusive count stands for it
parts=(
    "application object|QApplication::QApplication(int&, char**, int)"
    "set-up: style|torvane::applyLightTheme(QApplication&)"
    "set-up: fonts|torvane::loadWindowFonts()"
    "pictures (own thread)|torvane::(anonymous namespace)::decodeStartPictures()"
    "window: pages and controls|torvane::WindowBuilder::build()"
    "first show|TMainForm::FormShow()"
    "first show: profile load|torvane::ProfileCommands::LoadDefaultProfile()"
    "port scan|torvane::serialPortEntries()"
    "port list fill|torvane::PortList::fill(QList<torvane::SerialPortEntry> const&, torvane::PortListFill)"
    "painting|QWidgetRepaintManager::sync(QWidget*, QRegion const&)"
    "library relocation|_dl_relocate_object"
)

# The inclusive count of a function in one dump, 0 when it did not run there.
inclusive() {
    grep -F ":$2 [" "$1" | head -1 | awk '{gsub(",", "", $1); print $1}' | grep . || echo 0
}

for given in "$@"; do
    probe=${given%%@*}
    argument=()
    [ "$given" != "$probe" ] && argument=("${given#*@}")
    name=$(basename "$probe")
    (cd "$(dirname "$probe")" &&
        valgrind --tool=callgrind --dump-before='torvane::FirstFrame::runNow*' \
            --dump-before='QCoreApplication::quit*' --callgrind-out-file="$out/$name" \
            "./$name" "${argument[@]}" >/dev/null 2>"$out/$name.log")
    dumps=("$out/$name.1")
    [ -e "$out/$name.2" ] && dumps+=("$out/$name.2")
    dumps+=("$out/$name")
    for dump in "${dumps[@]}"; do
        callgrind_annotate --inclusive=yes --threshold=100 "$dump" >"$dump.txt" 2>/dev/null
    done
    total() { awk '/^summary:/ {print $2}' "$1"; }
    echo "$name ($QT_QPA_PLATFORM), instructions of every thread"
    printf "  %-30s %15s" "" "to first frame"
    [ ${#dumps[@]} -eq 3 ] && printf " %15s" "frame to quit"
    printf " %15s\n" "teardown"
    printf "  %-30s" "total"
    for dump in "${dumps[@]}"; do printf " %15d" "$(total "$dump")"; done
    echo
    for part in "${parts[@]}"; do
        printf "  %-30s" "${part%%|*}"
        for dump in "${dumps[@]}"; do printf " %15d" "$(inclusive "$dump.txt" "${part#*|}")"; done
        echo
    done
done
