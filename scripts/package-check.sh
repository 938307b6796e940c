#!/usr/bin/env bash
# Builds the Debian package in a build tree and checks it without changing the machine:
# unpacks it into a temporary root, checks every piece there, starts the unpacked
# program through its launcher on a virtual display of its own and ends it with Alt+X
# (File > Exit), asks apt whether its dependencies resolve (a simulation, nothing is
# installed) and lets lintian judge it.
# Needs no root, and works as well when the package is installed on this machine.
# Every failed check is reported; the exit status is 1 if any failed.
#
# usage: scripts/package-check.sh [build-tree]      (default: build)
set -uo pipefail
cd "$(dirname "$0")/.."
build=$(realpath -m "${1:-build}")
package=torvane-config
home=opt/torvane-config
# Programs in the package: each has its executable under opt/, a launcher of the same
# name on the PATH and a manual page. The window is started below; the command-line
# tool's commands are run at the end (check_command).
programs=(torvane-config torvane-cli)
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

# --- build the package ---
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null || die "configure failed"
fi
cmake --build "$build" --target torvane-installables -j "$(nproc)" || die "build failed"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || die "no project version in $build/CMakeCache.txt"

work=$(mktemp -d)
xvfb=""
cleanup() {
    [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

rm -rf "$build/package"
(cd "$build" && cpack -G DEB -B "$build/package" >"$work/cpack.log" 2>&1) || {
    cat "$work/cpack.log" >&2
    die "cpack failed"
}
deb=$(ls "$build"/package/${package}_*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || die "no .deb in $build/package"
ok "built $(basename "$deb")"

# --- the package's own data ---
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = "$package" ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', the project's is $version"
[ "$(field Description | head -n 1)" = "KVX VOVUD ZMO CONTROLLER SOFTWARE" ] ||
    fail "Description is '$(field Description | head -n 1)'"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Section)" ] || fail "no Section"
depends=$(field Depends)
for dep in libqt6core6 qt6-qpa-plugins; do
    grep -q "\b$dep\b" <<<"$depends" || fail "Depends lacks $dep: '$depends'"
done
echo "package-check: Depends: $depends"

# --- the dependencies resolve on this machine (apt only simulates) ---
if apt-get install --simulate "$deb" >"$work/apt.log" 2>&1; then
    ok "dependencies resolve (apt-get install --simulate)"
else
    fail "apt-get install --simulate cannot resolve the dependencies:"
    grep -E '^(E:|  )' "$work/apt.log" >&2
fi

# --- Debian's own judgement: any error or warning not overridden fails ---
if command -v lintian >/dev/null; then
    lintian --fail-on error,warning --info "$deb" >"$work/lintian.log" 2>&1
    lintian_status=$?
    # It warns when run as root, which changes nothing of its verdict.
    sed -i '/root privileges is not recommended/d' "$work/lintian.log"
    if [ "$lintian_status" -eq 0 ]; then
        ok "lintian: no error or warning that is not overridden"
        sed 's/^/  /' "$work/lintian.log"
    else
        fail "lintian (status $lintian_status):"
        cat "$work/lintian.log" >&2
    fi
else
    fail "lintian not installed (scripts/install-deps.sh installs it)"
fi

# --- unpack into a temporary root and check every piece there ---
root=$work/root
dpkg-deb -x "$deb" "$root" || die "dpkg-deb -x failed"
ok "unpacked into a temporary root"

check_file() { # path description
    if [ -s "$1" ]; then ok "$2: ${1#"$root"}"; else fail "$2 missing or empty: ${1#"$root"}"; fi
}
for program in "${programs[@]}"; do
    if [ -x "$root/$home/$program" ]; then ok "program: /$home/$program"; else fail "program missing: /$home/$program"; fi
    if [ -x "$root/usr/bin/$program" ]; then
        ok "launcher: /usr/bin/$program"
    else
        fail "launcher missing: /usr/bin/$program"
    fi
    man=$root/usr/share/man/man1/$program.1.gz
    check_file "$man" "manual page"
done
grep -qaF "$version" "$root/$home/torvane-config" || fail "the program does not carry its version $version"
check_file "$root/$home/Help.pdf" "help document"
[ "$(head -c 5 "$root/$home/Help.pdf" 2>/dev/null)" = "%PDF-" ] || fail "/$home/Help.pdf is no PDF"
check_file "$root/$home/Profiles/DefaultProfile.el" "default profile"
doc=$root/usr/share/doc/$package
check_file "$doc/copyright" "copyright"
if zcat "$doc/changelog.gz" 2>/dev/null | head -n 1 | grep -qF "$package ($version)"; then
    ok "changelog: its latest entry is $version"
else
    fail "changelog.gz missing, or its latest entry is not $version"
fi
check_file "$root/usr/share/lintian/overrides/$package" "lintian overrides"
desktop=$root/usr/share/applications/torvane-config.desktop
check_file "$desktop" "desktop entry"
for line in "Name=KVX VOVUD ZMO CONTROLLER SOFTWARE" "Exec=torvane-config" "Icon=torvane-config" \
    "Categories=Utility;" "Type=Application"; do
    grep -qxF "$line" "$desktop" 2>/dev/null || fail "desktop entry lacks '$line'"
done
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$desktop" || fail "desktop entry does not validate"
fi
for size in $icon_sizes; do
    check_file "$root/usr/share/icons/hicolor/${size}x${size}/apps/torvane-config.png" "icon ${size}px"
done

# --- a virtual display of our own: Xvfb picks a free display number and writes it to
# the file once it accepts connections; -noreset, or a search for the window that ends
# before the program connects would reset the server under the program's connection ---
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do
    grep -q . "$work/display" 2>/dev/null && break
    sleep 0.1
done
number=$(head -n 1 "$work/display" 2>/dev/null)
[ -n "$number" ] || die "Xvfb did not start"
export DISPLAY=":$number"
# The program's runtime folder (port announcements) is the check's own.
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM

# --- start the unpacked program through its launcher and end it the way a user does:
# Alt+X (File > Exit). Under strace, to see it open its own default profile. ---
tracer=()
if command -v strace >/dev/null; then
    tracer=(strace -f -e trace=openat -o "$work/trace")
else
    echo "package-check: strace not installed: the opening of the default profile is not checked"
fi
"${tracer[@]}" "$root/usr/bin/torvane-config" >"$work/program.log" 2>&1 &
pid=$!
window=""
for _ in $(seq 150); do
    window=$(xdotool search --onlyvisible --name "KVX VOVUD ZMO CONTROLLER SOFTWARE" 2>/dev/null | head -n 1)
    [ -n "$window" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
status=""
if [ -z "$window" ]; then
    fail "the program showed no window"
else
    sleep 1 # the default profile is loaded as the window is first shown
    xdotool windowfocus --sync "$window" && xdotool key --clearmodifiers alt+x
    for _ in $(seq 50); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null; then
        fail "the program still runs 5 s after Alt+X"
    else
        wait "$pid"
        status=$?
        if [ "$status" -eq 0 ]; then
            ok "the unpacked program showed its window and ended cleanly on Alt+X"
        else
            fail "the program ended with status $status after Alt+X"
        fi
    fi
fi
if kill -0 "$pid" 2>/dev/null; then
    kill "$pid"
    wait "$pid" 2>/dev/null
fi
[ "$status" = 0 ] || { echo "its output:" >&2; grep -v XDG_RUNTIME_DIR "$work/program.log" >&2; }
if [ ${#tracer[@]} -gt 0 ]; then
    opened=$(grep -F "\"$root/$home/Profiles/DefaultProfile.el\"" "$work/trace" | grep -v ENOENT)
    if [ -n "$opened" ]; then
        ok "the program opened the default profile beside itself, /$home/Profiles/DefaultProfile.el"
    else
        fail "the program did not open the default profile beside itself"
    fi
fi

# --- the command-line tool, unpacked, through its launcher: each command must end with
# status 0 ---
check_command() { # program arguments...
    local output status
    output=$(timeout 20 "$root/usr/bin/$1" "${@:2}" 2>&1)
    status=$?
    if [ "$status" -eq 0 ]; then
        ok "$* ends with status 0"
    else
        fail "$* ended with status $status:"
        echo "$output" | head -n 20 >&2
    fi
}
check_command torvane-cli --help
check_command torvane-cli ports

if [ "$failures" -gt 0 ]; then
    echo "package-check: $failures check(s) FAILED" >&2
    exit 1
fi
echo "package-check: all checks passed"
