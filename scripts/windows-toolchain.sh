#!/usr/bin/env bash
# Builds the Qt 6.4.2 kit for 64-bit Windows (x86_64-w64-mingw32) that scripts/windows.sh
# and the Wine test tier build against, into a cache outside the repository:
#   ${TORVANE_WIN_CACHE:-~/.cache/torvane}/qt-6.4.2-mingw64
# qtbase comes from Debian 12's qt6-base source package (with Debian's patches),
# Qt Serial Port from $TORVANE_THIRD_PARTY or else ../shared/third_party beside the
# repository checkout (checked against SHA256SUMS). Installs what it needs with apt-get
# (adding deb-src entries for the archive the machine already installs from if it has
# none, which it says; scripts/windows/deb-src-entry.sh makes them). Each step leaves a
# stamp, so a second run only does what is missing. Runs at the lowest priority and never more
# than two compile jobs: the machine is shared.
# Log: $cache/windows-toolchain.log
set -euo pipefail
renice -n 19 $$ >/dev/null 2>&1 || true

repo=$(cd "$(dirname "$0")/.." && pwd)
cache=${TORVANE_WIN_CACHE:-$HOME/.cache/torvane}
prefix=$cache/qt-6.4.2-mingw64
work=$cache/work
log=$cache/windows-toolchain.log
third_party=${TORVANE_THIRD_PARTY:-$(cd "$repo/.." && pwd)/shared/third_party}
jobs=${JOBS:-2}
[ "$jobs" -ge 1 ] 2>/dev/null && [ "$jobs" -le 2 ] || jobs=2
mkdir -p "$cache" "$work"

say() { echo "[windows-toolchain $(date +%H:%M:%S)] $*" | tee -a "$log"; }
run() { say "+ $*"; "$@" >>"$log" 2>&1; }
stamp() { touch "$work/$1.done"; }
done_() { [ -e "$work/$1.done" ]; }
trap 'say "FAILED (see $log)"' ERR

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo
start=$(date +%s)
say "cache $prefix, log $log, -j$jobs"

# 1. Packages: the cross compiler, Debian's native Qt (the host tools moc, rcc, uic),
#    the source package tools, Wine plus Xvfb for the test tier, NSIS for the installer.
packages=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
          cmake ninja-build dpkg-dev xz-utils qt6-base-dev qt6-base-dev-tools
          wine wine64 xvfb xauth fonts-wine nsis zip)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
if ! grep -Eqrs '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    # The same archive and suites the machine installs its packages from.
    src_entry=$("$repo/scripts/windows/deb-src-entry.sh")
    say "no deb-src entry on this machine: adding /etc/apt/sources.list.d/torvane-src.sources (sources of the archive already in use, for qt6-base)"
    printf '%s\n' "$src_entry" | $SUDO tee /etc/apt/sources.list.d/torvane-src.sources >/dev/null
    need_update=1
fi
if [ ${#missing[@]} -gt 0 ] || [ -n "${need_update:-}" ] || ! done_ apt-update; then
    run $SUDO apt-get update -qq
    stamp apt-update
fi
if [ ${#missing[@]} -gt 0 ]; then
    run env DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# 2. Sources.
if ! done_ qtbase-source; then
    rm -rf "$work/src" && mkdir -p "$work/src"
    (cd "$work/src" && run apt-get source qt6-base)
    stamp qtbase-source
fi
qtbase_src=$(ls -d "$work"/src/qt6-base-6.4.2*/ | head -n1)
[ -f "$qtbase_src/CMakeLists.txt" ] || { say "qt6-base 6.4.2 source not found under $work/src"; exit 1; }
if ! done_ qtserialport-source; then
    if [ ! -f "$third_party/SHA256SUMS" ]; then
        say "no Qt Serial Port source: $third_party/SHA256SUMS is missing. Put"
        say "qtserialport-6.4.2.tar.xz and its SHA256SUMS in ../shared/third_party beside the"
        say "checkout, or name their folder in TORVANE_THIRD_PARTY."
        exit 1
    fi
    (cd "$third_party" && sha256sum -c SHA256SUMS) | tee -a "$log"
    rm -rf "$work/qtserialport" && mkdir -p "$work/qtserialport"
    tar -xJf "$third_party/qtserialport-6.4.2.tar.xz" -C "$work/qtserialport" --strip-components=1
    stamp qtserialport-source
fi

# 3. qtbase. Only Core, Gui, Widgets and Test with the windows platform plugin and the
#    windowsvista style (plus the offscreen plugin the Wine tests run on); shared.
#    Debian's source drops the wintab headers, so tablet events are off. Direct2D is off
#    and so is directwrite3: Qt 6.4.2 builds QWindowsDirectWriteFontDatabase only with
#    Direct2D but refers to it whenever directwrite3 is on. That database is the opt-in
#    "fontengine=directwrite" one; the default database (GDI, still drawing through
#    DirectWrite) is unaffected, so no source patch and no Direct2D plugin to ship.
# The kit's qt.toolchain.cmake chain-loads the toolchain file it was built with: a copy
# in the cache, so that the kit does not depend on this checkout.
toolchain=$cache/mingw-w64-x86_64.cmake
cp "$repo/cmake/mingw-w64-x86_64.cmake" "$toolchain"
qtbase_configure=(cmake -G Ninja -S "$qtbase_src" -B "$work/build-qtbase"
    -DCMAKE_TOOLCHAIN_FILE="$toolchain"
    -DQT_QMAKE_TARGET_MKSPEC=win32-g++
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
    -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DFEATURE_opengl=OFF
    -DINPUT_opengl=no -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF
    -DFEATURE_vulkan=OFF -DFEATURE_tabletevent=OFF
    -DFEATURE_direct2d=OFF -DFEATURE_directwrite3=OFF
    -DFEATURE_jpeg=OFF -DFEATURE_gif=OFF
    -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_freetype=OFF
    -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF)
if ! done_ qtbase-install; then
    say "qtbase configure line: ${qtbase_configure[*]}"
    # A build cut short (a session that ended, a machine that rebooted) goes on where it
    # stopped, unless the configure line changed since.
    if [ "$(cat "$work/qtbase-configure.txt" 2>/dev/null)" != "${qtbase_configure[*]}" ]; then
        rm -rf "$work/build-qtbase"
        echo "${qtbase_configure[*]}" >"$work/qtbase-configure.txt"
    else
        say "going on with the build in $work/build-qtbase"
    fi
    t0=$(date +%s)
    run "${qtbase_configure[@]}"
    # The platform plugin first: it is where a wrong feature choice shows, so a fault
    # shows after Core and Gui instead of after the whole build.
    run cmake --build "$work/build-qtbase" --parallel "$jobs" --target QWindowsIntegrationPlugin
    run cmake --build "$work/build-qtbase" --parallel "$jobs"
    run cmake --install "$work/build-qtbase"
    say "qtbase built and installed in $(( ($(date +%s) - t0) / 60 )) min"
    stamp qtbase-install
fi

# 4. Qt Serial Port, stock: the one the zip ships.
if ! done_ qtserialport-install; then
    rm -rf "$work/build-qtserialport"
    t0=$(date +%s)
    run cmake -G Ninja -S "$work/qtserialport" -B "$work/build-qtserialport" \
        -DCMAKE_TOOLCHAIN_FILE="$prefix/lib/cmake/Qt6/qt.toolchain.cmake" \
        -DQT_CHAINLOAD_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_BUILD_TYPE=Release -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF
    run cmake --build "$work/build-qtserialport" --parallel "$jobs"
    run cmake --install "$work/build-qtserialport"
    say "qtserialport built and installed in $(( ($(date +%s) - t0) / 60 )) min"
    stamp qtserialport-install
fi

# 5. Qt Serial Port for the Wine test tier only (docs/building-on-windows.md, section 4):
#    the same source with the project's patch, which
#    keeps a read pending instead of waiting on WaitCommEvent when
#    TORVANE_WINE_SERIAL=1 is set. Installed beside the kit, never into it.
patch_file=$repo/scripts/windows/qtserialport-wine-read.patch
wine_serial=$cache/qtserialport-wine
if [ -f "$patch_file" ] && { ! done_ qtserialport-wine || [ "$patch_file" -nt "$work/qtserialport-wine.done" ]; }; then
    rm -rf "$work/qtserialport-wine-src" "$work/build-qtserialport-wine" "$wine_serial"
    cp -a "$work/qtserialport" "$work/qtserialport-wine-src"
    run patch -d "$work/qtserialport-wine-src" -p1 -i "$patch_file"
    run cmake -G Ninja -S "$work/qtserialport-wine-src" -B "$work/build-qtserialport-wine" \
        -DCMAKE_TOOLCHAIN_FILE="$prefix/lib/cmake/Qt6/qt.toolchain.cmake" \
        -DQT_CHAINLOAD_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_BUILD_TYPE=Release -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF
    run cmake --build "$work/build-qtserialport-wine" --parallel "$jobs"
    mkdir -p "$wine_serial"
    cp "$work/build-qtserialport-wine/bin/Qt6SerialPort.dll" "$wine_serial/"
    stamp qtserialport-wine
fi

say "done in $(( ($(date +%s) - start) / 60 )) min; kit size $(du -sh "$prefix" | cut -f1)"
