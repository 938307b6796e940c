#!/usr/bin/env bash
# Every torvane-cli example of the manual page (as `man -l` shows it), the user manual and
# the README runs as printed, against the controller emulator: each document's examples
# are found by their first word, /dev/ttyUSB0 stands for the emulator's port, and the
# profiles they name are made beforehand. An example passes with exit 0 (also 1 for
# diff and ports --check, whose 1 is a finding); a --repeat run is ended with Ctrl+C
# after its first controller. Examples with jq are skipped, and said so, where jq is not
# installed; the manual page alike where man is not.
# usage: check-doc-examples.sh <torvane-cli> <torvane-emulator> <man page .1.gz or ""> <doc>...
set -uo pipefail
cli=$(realpath "$1") emulator=$(realpath "$2") manpage=${3:+$(realpath -m "$3")}
shift 3
docs=()
for doc in "$@"; do docs+=("$(realpath "$doc")"); done
work=$(mktemp -d)
emulator_pid=
cleanup() {
    [ -z "$emulator_pid" ] || { kill "$emulator_pid" 2>/dev/null; wait "$emulator_pid" 2>/dev/null; }
    rm -rf "$work"
}
trap cleanup EXIT

# The examples of one document, one a line.
examples_of() {
    local doc=$1
    case $doc in
    *.1.gz)
        MANWIDTH=80 man -l "$doc" 2>/dev/null | sed 's/.\x08//g' |
            sed -n '/^EXAMPLES/,/^[A-Z]/p' | sed -n 's/^ \{7\}\(torvane-cli .*\)$/\1/p'
        ;;
    *)
        # Lines of code blocks (fenced or indented) that begin with the command.
        awk '/^ *```/ { fenced = !fenced; next }
             (fenced || /^    /) && /^ *torvane-cli / { sub(/^ */, ""); print }' "$doc"
        ;;
    esac
}

# The emulator on a pseudo-terminal, under a name of its own.
port=$work/ttyUSB0
"$emulator" --link "$port" >"$work/emulator.log" 2>&1 &
emulator_pid=$!
for _ in $(seq 50); do [ -e "$port" ] && break; sleep 0.1; done
[ -e "$port" ] || { echo "the emulator did not start:"; cat "$work/emulator.log"; exit 1; }

# The tool by its own name, a home of the test's own, and the profiles the examples name.
mkdir -p "$work/bin" "$work/home" "$work/run"
chmod 700 "$work/run"
ln -s "$cli" "$work/bin/torvane-cli"
export PATH=$work/bin:$PATH HOME=$work/home XDG_RUNTIME_DIR=$work/run
unset XDG_DATA_HOME XDG_CONFIG_HOME
cd "$work" || exit 1
torvane-cli read -p "$port" -o shop.el -q || { echo "cannot read the emulator"; exit 1; }
# A profile made for a larger controller: its current limit is beyond this one's 25 A.
sed -e 's/^LC=.*/LC=30\r/' -e 's/^MaxCurrent=.*/MaxCurrent=30\r/' shop.el >shop48.el
backups="$HOME/.local/share/KVX VOVUD ZMO CONTROLLER SOFTWARE/Backups"
mkdir -p "$backups"
cp shop.el "$backups/M250-V3.4.5.6-2026-12-16-142503.el"

failures=0 ran=0
run_example() {
    local example=$1 command rc
    command=${example//\/dev\/ttyUSB0/$port}
    if [[ $example == *"| jq "* ]] && ! command -v jq >/dev/null; then
        echo "SKIP (jq is not installed): $example"
        return
    fi
    ran=$((ran + 1))
    if [[ $example == *--repeat* ]]; then
        # The tool itself gets the Ctrl+C once the first controller is done.
        bash -c "exec $command" >"$work/out" 2>"$work/err" &
        local pid=$!
        for _ in $(seq 600); do
            grep -q "Done: unplug\|Not done" "$work/err" 2>/dev/null && break
            sleep 0.1
        done
        kill -INT "$pid"
        wait "$pid"
        rc=$?
        # Ctrl+C may come while the tool asks whether the controller is still there: the
        # answer is then still on the line (150 ms at 1200 baud, longer for a slow run)
        # and would meet the next example's requests. A technician's next command comes
        # seconds later.
        sleep 1
    else
        timeout 120 bash -o pipefail -c "$command" >"$work/out" 2>"$work/err" </dev/null
        rc=$?
    fi
    local allowed=" 0 "
    [[ $example == *" diff "* || $example == *"--check"* ]] && allowed=" 0 1 "
    if [[ $allowed == *" $rc "* ]]; then
        echo "ok (exit $rc): $example"
    else
        failures=$((failures + 1))
        echo "FAIL (exit $rc): $example"
        sed 's/^/    /' "$work/out" "$work/err"
    fi
}

for doc in "$manpage" "${docs[@]}"; do
    if [ -z "$doc" ]; then
        echo "SKIP: no manual page is made here (help2man is not installed)"
        continue
    fi
    if [[ $doc == *.1.gz ]] && ! command -v man >/dev/null; then
        echo "SKIP: man is not installed, so the manual page cannot be shown"
        continue
    fi
    if [ ! -f "$doc" ]; then
        echo "FAIL: $doc is not there (build the target torvane-cli-man)"
        failures=$((failures + 1))
        continue
    fi
    echo "== $(basename "$doc")"
    mapfile -t examples < <(examples_of "$doc")
    [ "${#examples[@]}" -gt 0 ] || { echo "FAIL: no examples found in $doc"; failures=$((failures + 1)); }
    for example in "${examples[@]}"; do
        run_example "$example"
    done
done
echo "$ran examples run, $failures failed"
exit $((failures > 0))
