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
# Waits up to a minute (a loaded machine is slow to start things) for a check to pass
# while the process with the given pid lives: pid, command...
await() {
    local pid=$1
    shift
    for _ in $(seq 600); do
        "$@" >/dev/null 2>&1 && return 0
        kill -0 "$pid" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}
stop() { # pid
    [ -n "$1" ] && kill "$1" 2>/dev/null && wait "$1" 2>/dev/null
    return 0
}
finish() {
    stop "$wm"
    stop "$xvfb"
    rm -rf "$work"
}
trap finish EXIT
wm_ready() { [[ $(xprop -root _NET_SUPPORTING_WM_CHECK) == *"window id"* ]]; }

# Starts the server and the window manager; gives up on a server whose display cannot be
# opened or a window manager that fails to start, so that another try can begin.
start_display() {
    rm -f "$work/display"
    mkfifo "$work/display"
    # The server picks a free display number and writes it to the pipe once it listens.
    # -noreset: by default the server resets when its last client leaves (here the probe
    # below), and a client that connects during that reset is refused.
    Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp -noreset 3>"$work/display" \
        2>"$work/xvfb.log" &
    xvfb=$!
    read -r -t 60 number <"$work/display" || return 1
    export DISPLAY=":$number"
    export XAUTHORITY=/dev/null
    await "$xvfb" xprop -root || return 1
    openbox --sm-disable >"$work/wm.log" 2>&1 &
    wm=$!
    # The window manager is ready once it names itself on the root window.
    await "$wm" wm_ready
}

started=""
for attempt in 1 2 3 4 5; do
    if start_display; then
        started=yes
        break
    fi
    echo "run-under-x: attempt $attempt to start the X server and window manager failed" \
        "(display ${DISPLAY:-none}; server $(kill -0 "$xvfb" 2>/dev/null && echo running || echo gone))"
    cat "$work/xvfb.log" "$work/wm.log" 2>/dev/null
    stop "$wm"
    stop "$xvfb"
    wm=""
    xvfb=""
    # A server that has just ended may still hold its display for a moment.
    sleep "$attempt"
done
[ -n "$started" ] || exit 1

export QT_QPA_PLATFORM=xcb
# No session bus: without one named, the first menu bar has libdbus launch a bus for this
# display, and a launch that stalls holds the window's constructor for good. A bus that
# cannot be reached is given up at once, and the menu stays in the window.
export DBUS_SESSION_BUS_ADDRESS=unix:path=$work/no-session-bus
status=0
"$@" || status=$?
exit $status
