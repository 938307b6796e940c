#!/usr/bin/env bash
# Builds the Debian package in a build tree, installs it on this machine, checks every
# installed piece, starts the installed program on a virtual display, ends it with Alt+X
# (File > Exit) and removes the package again.
# Needs root (dpkg). Every missing piece is reported; the exit status is 1 if any is.
#
# usage: scripts/package-check.sh [build-tree]      (default: build)
set -uo pipefail
cd "$(dirname "$0")/.."
build=$(realpath -m "${1:-build}")
package=torvane-config
home=/opt/torvane-config
icon_sizes="256 128 72 64 48 32 24 16"
failures=0

fail() {
    echo "package-check: FAIL: $*" >&2
    failures=$((failures + 1))
}
ok() { echo "package-check: ok: $*"; }
die() {
    echo "package-check: FAIL: $*" >&2
    exit 1
}

[ "$(id -u)" -eq 0 ] || die "must run as root (dpkg -i, dpkg -r)"
dpkg -s "$package" >/dev/null 2>&1 && die "$package is installed already; remove it first (dpkg -r $package)"

# --- build the package ---
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null || die "configure failed"
fi
cmake --build "$build" --target torvane-config torvane-help -j2 || die "build failed"
rm -rf "$build/package"
(cd "$build" && cpack -G DEB -B "$build/package") || die "cpack failed"
deb=$(ls "$build"/package/${package}_*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || die "no .deb in $build/package"
ok "built $(basename "$deb")"

# --- the package's own data ---
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = "$package" ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "1.0.0.0" ] || fail "Version is '$(field Version)'"
[ "$(field Description | head -n 1)" = "KVX VOVUD ZMO CONTROLLER SOFTWARE" ] ||
    fail "Description is '$(field Description | head -n 1)'"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Section)" ] || fail "no Section"
depends=$(field Depends)
for dep in libqt6core6 qt6-qpa-plugins; do
    grep -q "\b$dep\b" <<<"$depends" || fail "Depends lacks $dep: '$depends'"
done
echo "package-check: Depends: $depends"

# --- install, and remove again whatever happens next ---
dpkg -i "$deb" || die "dpkg -i failed"
trap 'dpkg -r "$package" >/dev/null 2>&1' EXIT
ok "installed"

check_file() { # path description
    if [ -s "$1" ]; then ok "$2: $1"; else fail "$2 missing or empty: $1"; fi
}
[ -x "$home/torvane-config" ] && ok "program: $home/torvane-config" || fail "program missing: $home/torvane-config"
check_file "$home/Help.pdf" "help document"
[ "$(head -c 5 "$home/Help.pdf" 2>/dev/null)" = "%PDF-" ] || fail "$home/Help.pdf is no PDF"
check_file "$home/Profiles/DefaultProfile.el" "default profile"
desktop=/usr/share/applications/torvane-config.desktop
check_file "$desktop" "desktop entry"
for line in "Name=KVX VOVUD ZMO CONTROLLER SOFTWARE" "Exec=torvane-config" "Icon=torvane-config" \
    "Categories=Utility;" "Type=Application"; do
    grep -qxF "$line" "$desktop" 2>/dev/null || fail "desktop entry lacks '$line'"
done
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$desktop" || fail "desktop entry does not validate"
fi
for size in $icon_sizes; do
    check_file "/usr/share/icons/hicolor/${size}x${size}/apps/torvane-config.png" "icon ${size}px"
done
launcher=$(command -v torvane-config)
[ "$launcher" = /usr/bin/torvane-config ] && ok "launcher on the PATH: $launcher" ||
    fail "launcher not found on the PATH as /usr/bin/torvane-config (found '$launcher')"

# --- start the installed program through the launcher on a virtual display, and end it
# the way a user does: Alt+X (File > Exit). ---
log=$(mktemp)
tracer=()
if command -v strace >/dev/null; then
    tracer=(strace -f -e trace=openat -o "$log")
else
    echo "package-check: strace not installed: the opening of the default profile is not checked"
fi
session=$(mktemp)
cat >"$session" <<'SESSION'
#!/usr/bin/env bash
# Runs inside xvfb-run: start, wait for the window, press Alt+X, report the exit status.
"$@" &
pid=$!
window=""
for _ in $(seq 100); do
    window=$(xdotool search --onlyvisible --name "KVX VOVUD ZMO CONTROLLER SOFTWARE" 2>/dev/null | head -n 1)
    [ -n "$window" ] && break
    sleep 0.1
done
if [ -z "$window" ]; then
    echo "no window appeared" >&2
    kill "$pid" 2>/dev/null
    exit 90
fi
sleep 1 # the default profile is loaded as the window is first shown
xdotool windowfocus --sync "$window" && xdotool key --clearmodifiers alt+x
for _ in $(seq 50); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
    echo "still running 5 s after Alt+X" >&2
    kill "$pid"
    exit 91
fi
wait "$pid"
SESSION
chmod +x "$session"
# Our own virtual display, ready before the program starts: a free display number, and
# a wait until the server answers.
display=""
for n in $(seq 90 120); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] || { display=":$n"; break; }
done
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do
    DISPLAY=$display xdotool getdisplaygeometry >/dev/null 2>&1 && break
    sleep 0.1
done
DISPLAY=$display "$session" "${tracer[@]}" torvane-config >"$log.out" 2>&1
status=$?
kill "$xvfb" 2>/dev/null
wait "$xvfb" 2>/dev/null
if [ "$status" -eq 0 ]; then
    ok "program showed its window and ended cleanly on Alt+X (exit status 0)"
else
    fail "program did not show its window and end cleanly on Alt+X (status $status); its output:"
    grep -v XDG_RUNTIME_DIR "$log.out" >&2
fi
if [ ${#tracer[@]} -gt 0 ]; then
    opened=$(grep -F "\"$home/Profiles/DefaultProfile.el\"" "$log" | grep -v ENOENT)
    if [ -n "$opened" ]; then
        ok "program opened its default profile:"
        echo "  $opened" | head -n 1
    else
        fail "program did not open $home/Profiles/DefaultProfile.el"
    fi
fi
rm -f "$log" "$log.out" "$session"

# --- remove ---
trap - EXIT
dpkg -r "$package" >/dev/null || fail "dpkg -r failed"
[ -e "$home/torvane-config" ] && fail "$home/torvane-config left behind after dpkg -r"
[ -e /usr/bin/torvane-config ] && fail "/usr/bin/torvane-config left behind after dpkg -r"
ok "removed"

if [ "$failures" -gt 0 ]; then
    echo "package-check: $failures check(s) FAILED" >&2
    exit 1
fi
echo "package-check: all checks passed"
