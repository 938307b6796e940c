#!/usr/bin/env bash
# Runs a test program on a virtual X server of its own, with a window manager, on Qt's
# xcb platform, and takes both down afterwards.
#   run-under-x.sh WIDTHxHEIGHT PROGRAM [ARGUMENTS...]
# Extra environment (QT_SCALE_FACTOR, for instance) passes on to the program.
set -euo pipefail
screen=$1
shift
for tool in Xvfb openbox xprop xdotool; do
    command -v "$tool" >/dev/null || { echo "run-under-x: $tool is missing (scripts/install-deps.sh)"; exit 1; }
done

work=$(mktemp -d)
xvfb=""
wm=""
finish() {
    [ -n "$wm" ] && kill "$wm" 2>/dev/null && wait "$wm" 2>/dev/null
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
    rm -rf "$work"
}
trap finish EXIT

# The server picks a free display number and writes it to the pipe once it listens.
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
read -r -t 30 number <"$work/display" || { echo "run-under-x: Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=":$number"
export XAUTHORITY=/dev/null

openbox --sm-disable >"$work/wm.log" 2>&1 &
wm=$!
# The window manager is ready once it names itself on the root window.
for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
    sleep 0.1
done

export QT_QPA_PLATFORM=xcb
status=0
"$@" || status=$?
exit $status
