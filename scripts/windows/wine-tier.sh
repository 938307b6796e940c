#!/usr/bin/env bash
# The Wine tier: the Windows build under Wine 8.0, in a fresh prefix made for this run.
#   1. the cross-built unit tests (ctest -L wine);
#   2. torvane-cli.exe from the folder to hand out, against the Linux controller emulator
#      through a Wine COM port mapped to the emulator's pseudo-terminal: identity, Read,
#      Write (its bytes on the wire those of the Linux torvane-cli), Restore, a rejection,
#      a pulled lead, Ctrl+C, write --repeat --log over three controllers;
#   3. the window against the emulator the same way (tests/windows/e2e_windows_window.cpp,
#      one run per emulator set-up): Connect, Read Flash, Save, Write Flash with its
#      backup, Restore Backup, a rejection, a pulled lead; and with the folder's own
#      serial DLL, whose replies Wine never delivers, a Connect that waits in the window's
#      own word until Disconnect;
#   4. torvane-config.exe from that folder on Xvfb: shows its caption, loads the default
#      profile beside the exe, saves it under a new name through Save As (the caption
#      follows), ends on Alt+X; with TORVANE_WINE_SCREENSHOT=1 its screenshot goes to
#      docs/screenshots/windows-wine.png;
#   5. the installer, in a fresh prefix of its own (scripts/windows/check-installer.sh):
#      installed for the user and for every user, upgraded, uninstalled.
# Serial I/O uses the test-only Qt Serial Port of scripts/windows/qtserialport-wine-read.patch
# (switched on by TORVANE_WINE_SERIAL=1), copied over the stock one in a copy of the
# folder: Wine 8.0 never completes Qt's WaitCommEvent wait. The zip keeps the stock DLL.
#
#   scripts/windows/wine-tier.sh [build-windows folder]   (scripts/windows.sh --tests runs it)
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
out=${1:-$repo/build-windows}
cache=${TORVANE_WIN_CACHE:-$HOME/.cache/torvane}
wine_serial=$cache/qtserialport-wine/Qt6SerialPort.dll
dist=$(ls -d "$out"/torvane-config-*-windows-x64 | head -n1)
emulator_bin=$out/host/tools/torvane-emulator
linux_cli=$out/host/torvane-cli
window_test=$out/cross/tests/windows/e2e_windows_window.exe
kit_bin=$cache/qt-6.4.2-mingw64/bin
[ -f "$wine_serial" ] || { echo "wine-tier: $wine_serial is missing (scripts/windows-toolchain.sh builds it)" >&2; exit 2; }

# xwd and netpbm for the screenshot, xdotool to drive the window.
missing=()
for p in x11-apps netpbm xdotool xvfb xauth; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

work=$(mktemp -d /tmp/torvane-wine-tier.XXXXXX)
export WINEPREFIX=$work/prefix
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wineserver -k 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
# shellcheck source=scripts/windows/checks.sh
. "$repo/scripts/windows/checks.sh"

echo "== wine-tier: a fresh prefix"
t0=$(date +%s)
wineboot -i >/dev/null 2>&1
wineserver -w
echo "   made in $(($(date +%s) - t0)) s"

echo "== wine-tier: unit tests (cross-built, under Wine)"
(cd "$out/cross" && ctest -L wine -j2 --output-on-failure) || failures=$((failures + 1))

# A copy of the folder with the test-only serial DLL.
cp -a "$dist" "$work/app"
cp "$wine_serial" "$work/app/Qt6SerialPort.dll"
export TORVANE_WINE_SERIAL=1
cli() { wine "$work/app/torvane-cli.exe" "$@"; }

# Starts the emulator on a pseudo-terminal (arguments: its options) and maps COM5 to it.
emulator_pid=
emulator_pty=
start_emulator() {
    stop_emulator
    "$emulator_bin" "$@" >"$work/emulator.log" 2>&1 &
    emulator_pid=$!
    pids+=("$emulator_pid")
    local pty=
    for _ in $(seq 50); do
        pty=$(sed -n 's/^Serving on \([^ ]*\) .*/\1/p' "$work/emulator.log")
        [ -n "$pty" ] && break
        sleep 0.1
    done
    [ -n "$pty" ] || { echo "wine-tier: the emulator did not start" >&2; cat "$work/emulator.log" >&2; exit 1; }
    ln -sfn "$pty" "$WINEPREFIX/dosdevices/com5"
    emulator_pty=$pty
}
stop_emulator() {
    if [ -n "$emulator_pid" ]; then
        kill "$emulator_pid" 2>/dev/null || true
        wait "$emulator_pid" 2>/dev/null || true
        emulator_pid=
    fi
}
# Runs the CLI, keeping its exit code and output: name, arguments...
run_cli() {
    local name=$1
    shift
    set +e
    cli "$@" >"$work/$name.out" 2>"$work/$name.err"
    echo $? >"$work/$name.code"
    set -e
}
code() { cat "$work/$1.code"; }
said() { grep -q -- "$2" "$work/$1.out" "$work/$1.err"; }
# A profile's values, one key=value a line, sorted.
values() { tr -d '\r' <"$1" | grep -E '^[A-Za-z0-9]+=' | sort; }
# The frames the emulator received since its log had $1 lines, one a line in hex.
frames_since() {
    sleep 0.3 # it prints what came every 100 ms
    tail -n +"$(($1 + 1))" "$work/emulator.log" | sed -n 's/^ *[0-9.]*  \([0-9A-F]\{2\}\( [0-9A-F]\{2\}\)*\)$/\1/p'
}
# Waits until file $1 has $2 lines, for up to a minute and a half.
wait_lines() {
    for _ in $(seq 900); do
        [ "$(cat "$1" 2>/dev/null | wc -l)" -ge "$2" ] && return 0
        sleep 0.1
    done
    return 1
}

echo "== wine-tier: torvane-cli.exe against the emulator through COM5"
profile=$repo/profile/Profiles/DefaultProfile.el
profile_win="Z:${profile//\//\\}"
# A 30 V cut-off, which the default profile changes: Restore has something to put back.
start_emulator --value R:0:30
run_cli info info -p COM5
check "info: exit 0 and the identity" test "$(code info)" = 0
check "info: prints the identity rows" test "$(wc -l <"$work/info.out")" -ge 6
# A name with an umlaut: written under that name, and said in UTF-8 into the pipe. Wine
# takes the Linux side's argument and file names in the locale's encoding.
LC_ALL=C.UTF-8 run_cli read read -p COM5 -o "Z:${work//\//\\}\\Kunde Ä"
check "read: exit 0 and a profile written" test "$(code read)" = 0 -a -s "$work/Kunde Ä.el"
check "read: the name's umlaut as UTF-8 bytes through a pipe" \
    grep -q "Kunde $(printf '\xc3\x84').el" "$work/read.err"
before=$(wc -l <"$work/emulator.log")
run_cli write write -p COM5 "$profile_win"
frames_since "$before" >"$work/wire-windows"
check "write: exit 0, every value verified" test "$(code write)" = 0
check "write: says the values were read back and match" said write "read back and match"
run_cli restore restore -p COM5
check "restore: exit 0" test "$(code restore)" = 0
run_cli restored read -p COM5 -o "Z:${work//\//\\}\\restored"
check "restore: the controller holds what it held before the write" \
    test -s "$work/restored.el" -a -z "$(diff <(values "$work/Kunde Ä.el") <(values "$work/restored.el") 2>&1)"
# The same profile written by the Linux build to the same emulated controller: the same
# frames, in the same order.
start_emulator --value R:0:30
before=$(wc -l <"$work/emulator.log")
"$linux_cli" write -p "$emulator_pty" "$profile" --backup-dir "$work/linux-backups" \
    >"$work/linux-write.out" 2>&1 || true
frames_since "$before" >"$work/wire-linux"
check "write: frames on the wire" test "$(grep -c . "$work/wire-windows")" -gt 6
check "write: the same bytes on the wire as the Linux build" \
    cmp -s "$work/wire-windows" "$work/wire-linux"
start_emulator --status T:4
run_cli reject write -p COM5 "$profile_win"
check "rejection: exit 5" test "$(code reject)" = 5
# A pulled lead: the emulator's terminal goes with its name 300 ms after the Basic reply,
# in the exchange of the next block.
start_emulator --pull closed:reply:2:300
run_cli pulled read -p COM5 -o "Z:${work//\//\\}\\pulled.el"
check "pulled lead: exit 6" test "$(code pulled)" = 6
check "pulled lead: says so" said pulled "Connection to controller lost!"
check "pulled lead: names the block read" said pulled "Read: Basic."
# Ctrl+C: Wine turns SIGINT into the console's Ctrl+C event.
start_emulator
set +e
# wine execs the program in its own process: the signal reaches it, not a shell.
wine "$work/app/torvane-cli.exe" read -p COM5 -o "Z:${work//\//\\}\\stopped.el" \
    >"$work/stopped.out" 2>"$work/stopped.err" &
cli_pid=$!
# Once Connect has ended (the port's restart after the identity: its second open), the
# three blocks take well over a second: the signal comes in the middle of the read.
for _ in $(seq 300); do
    [ "$(grep -c ' port opened$' "$work/emulator.log")" -ge 2 ] && break
    sleep 0.05
done
sleep 0.3
kill -INT "$cli_pid"
wait "$cli_pid"
echo $? >"$work/stopped.code"
set -e
check "Ctrl+C: exit 130" test "$(code stopped)" = 130
check "Ctrl+C: says what was read" said stopped "Interrupted."
# write --repeat --log: one controller after another (the emulator plugs in another model
# on SIGUSR1), one line and one log record each, Ctrl+C ending the run.
start_emulator
set +e
wine "$work/app/torvane-cli.exe" write -p COM5 "$profile_win" --repeat \
    --log "Z:${work//\//\\}\\shift.log" >"$work/repeat.out" 2>"$work/repeat.err" &
cli_pid=$!
for n in 1 2 3; do
    wait_lines "$work/repeat.out" "$n" || break
    [ "$n" = 3 ] || kill -USR1 "$emulator_pid"
done
sleep 0.5
kill -INT "$cli_pid"
wait "$cli_pid"
echo $? >"$work/repeat.code"
set -e
check "write --repeat: exit 0 after three controllers" test "$(code repeat)" = 0
check "write --repeat: three controllers programmed" \
    test "$(grep -cE '^[-0-9T:]+  (M250|NX11|NX12)  V3\.4\.5\.6  OK  ' "$work/repeat.out")" = 3
check "write --repeat: the log holds a record of each" \
    test "$(grep -o '"model":"[^"]*"' "$work/shift.log" 2>/dev/null | sort -u | wc -l)" = 3 \
    -a "$(wc -l <"$work/shift.log")" = 3
stop_emulator
for name in info read write restore restored reject pulled stopped repeat; do
    [ -f "$work/$name.code" ] || continue
    if [ -f "$work/$name.err" ] && [ "$failures" -gt 0 ]; then
        # Without the Wine server's own object dumps, which reach the first program's
        # standard error.
        echo "   -- $name (exit $(code $name)):"
        grep -Ev '^[0-9a-f]+x?[0-9a-f]*:[0-9]+: ' "$work/$name.out" "$work/$name.err" -h | sed 's/^/      /'
    fi
done

echo "== wine-tier: the window against the emulator through COM5"
# One X server for the window's runs.
display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=$display
sleep 1
# Beside the folder's DLLs (with the test-only serial DLL); QtTest from the kit.
cp "$window_test" "$work/app/"
window_app=$work/app
window_run() { # test function, then the emulator's options
    local function=$1
    shift
    start_emulator "$@"
    set +e
    TORVANE_WINE_COM=COM5 WINEQT_FORCE_STDERR_LOGGING=1 WINEPATH="Z:${kit_bin//\//\\}" \
        timeout 180 wine "$window_app/e2e_windows_window.exe" "$function" >"$work/window-$function.log" 2>&1
    local result=$?
    set -e
    stop_emulator
    [ $result = 0 ] || sed 's/^/      /' "$work/window-$function.log"
    return $result
}
check "window: Connect, Read Flash, Write Flash with its backup, read back" \
    window_run readAndWrite --value R:0:30
check "window: Save, then Restore Backup puts back what the write replaced" \
    window_run saveAndRestore --value R:0:30
check "window: a rejection names the field and where the chain stopped" \
    window_run rejection --status T:4
check "window: a pulled lead ends in one report, disconnected" \
    window_run pulledLead --pull closed:reply:2:300
# The folder as the zip has it, serial DLL and all.
cp -a "$dist" "$work/stock"
cp "$window_test" "$work/stock/"
window_app=$work/stock
check "window with the zip's serial DLL: Connect waits in its own word, Disconnect ends it" \
    window_run unheardReplies

echo "== wine-tier: torvane-config.exe on Xvfb"
# Wine lists only the ports its registry names: COM5 joins them as a real port would.
wine reg add 'HKLM\HARDWARE\DEVICEMAP\SERIALCOMM' /v '\Device\Serial4' /t REG_SZ /d COM5 /f >/dev/null 2>&1
start_emulator
wine "$work/app/torvane-config.exe" >"$work/window.log" 2>&1 &
window_pid=$!
pids+=("$window_pid")
window=$(timeout 90 xdotool search --sync --onlyvisible --name "^KVX VOVUD ZMO CONTROLLER SOFTWARE$" | head -n1 || true)
check "window: shown with its caption" test -n "$window"
if [ -n "$window" ]; then
    sleep 3
    xwd -id "$window" -silent | xwdtopnm 2>/dev/null | pnmtopng >"$work/window.png"
    check "window: screenshot taken" test -s "$work/window.png"
    # The tests leave the checkout as it was; a screenshot run keeps the picture.
    if [ -n "${TORVANE_WINE_SCREENSHOT:-}" ]; then
        cp "$work/window.png" "$repo/docs/screenshots/windows-wine.png"
    fi
    # Save As through the menu, a name typed into the dialog, which opens on the
    # program's Profiles folder.
    xdotool windowfocus --sync "$window" key alt+f || true
    sleep 1
    xdotool key a
    dialog=$(timeout 30 xdotool search --sync --onlyvisible --name "^Save profile$" | head -n1 || true)
    check "window: Save As opens its dialog" test -n "$dialog"
    if [ -n "$dialog" ]; then
        sleep 1
        xdotool type --delay 50 saved.el
        xdotool key Return
        for _ in $(seq 40); do [ -s "$work/app/Profiles/saved.el" ] && break; sleep 0.25; done
    fi
    check "window: the profile saved beside the default one" test -s "$work/app/Profiles/saved.el"
    # Every value of the default profile the window loaded at its start is in the save.
    check "window: the save holds the default profile's values" \
        test -z "$(comm -23 <(values "$work/app/Profiles/DefaultProfile.el") <(values "$work/app/Profiles/saved.el" 2>/dev/null))"
    check "window: the caption names the saved profile" \
        bash -c "timeout 10 xdotool search --sync --onlyvisible --name '^Torvane Configuration Tool - saved.el$' >/dev/null"
    xdotool windowfocus --sync "$window" key alt+x || true
    for _ in $(seq 60); do kill -0 "$window_pid" 2>/dev/null || break; sleep 0.5; done
    check "window: ends on Alt+X" bash -c "! kill -0 $window_pid 2>/dev/null"
fi
stop_emulator

echo "== wine-tier: the installer"
version=$(basename "$dist" | sed 's/^torvane-config-\(.*\)-windows-x64$/\1/')
"$repo/scripts/windows/check-installer.sh" "$dist-setup.exe" "$version" "$dist" || failures=$((failures + 1))

if [ "$failures" -gt 0 ]; then
    echo "wine-tier: $failures check(s) failed"
    exit 1
fi
echo "wine-tier: all checks passed"
