#!/usr/bin/env bash
# Cross-builds torvane-config.exe and torvane-cli.exe for 64-bit Windows against the Qt
# kit that scripts/windows-toolchain.sh builds, and lays out the folder and the zip to
# hand out:
#   build-windows/torvane-config-<version>-windows-x64/      (the folder)
#   build-windows/torvane-config-<version>-windows-x64.zip
# holding the two programs, the DLLs and Qt plugins they load (found by reading their
# imports, nothing else), Help.pdf (the manual's Windows parts, laid out by a Linux build),
# Profiles/DefaultProfile.el, README.txt and the licences of what it ships (taken from
# this machine's packages: the Qt sources' and the mingw runtime's copyright files); and
# the installer made of the same folder (scripts/windows/make-installer.sh, NSIS):
#   build-windows/torvane-config-<version>-windows-x64-setup.exe
# With TORVANE_SIGN_PFX naming a certificate the programs and the installer are signed
# (scripts/windows/sign.sh).
#
#   scripts/windows.sh           the programs, the folder and the zip
#   scripts/windows.sh --tests   the same, then the Wine tier (scripts/windows/wine-tier.sh)
#
# Never more than two compile jobs, at low priority: the machine is shared.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
cd "$repo"
cache=${TORVANE_WIN_CACHE:-$HOME/.cache/torvane}
kit=$cache/qt-6.4.2-mingw64
out=${TORVANE_WIN_BUILD:-$repo/build-windows}
jobs=${JOBS:-2}
[ "$jobs" -ge 1 ] 2>/dev/null && [ "$jobs" -le 2 ] || jobs=2
with_tests=0
[ "${1:-}" = "--tests" ] && with_tests=1

if [ ! -f "$kit/lib/cmake/Qt6SerialPort/Qt6SerialPortConfig.cmake" ]; then
    echo "windows.sh: no Qt kit for Windows in $kit; build it first (an hour or more):" >&2
    echo "    nice -n 19 scripts/windows-toolchain.sh" >&2
    exit 2
fi
# NSIS for the installer, zip for the zip (a kit built before they joined the toolchain's
# packages may lack them).
missing=()
for p in nsis zip; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
export CMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER:-$(command -v ccache || true)}
triple=x86_64-w64-mingw32
mingw_runtime=$(dirname "$($triple-g++-posix -print-file-name=libstdc++-6.dll)")

# 1. The build machine's part: torvane-make-ico packs the icon, torvane-make-help lays
#    out the Windows Help.pdf. Only those two targets of a Linux tree.
cmake -G Ninja -S "$repo" -B "$out/host" -DCMAKE_BUILD_TYPE=Release >/dev/null
host_targets=(torvane-make-ico torvane-help-windows)
# The Wine tier talks to the Linux emulator, and compares the Windows CLI's bytes on the
# wire with the Linux one's.
[ $with_tests = 1 ] && host_targets+=(torvane-emulator torvane-cli)
nice -n 10 cmake --build "$out/host" --parallel "$jobs" --target "${host_targets[@]}"

# 2. The Windows programs (and with --tests the Windows test programs).
cmake -G Ninja -S "$repo" -B "$out/cross" \
    -DCMAKE_TOOLCHAIN_FILE="$kit/lib/cmake/Qt6/qt.toolchain.cmake" \
    -DQT_CHAINLOAD_TOOLCHAIN_FILE="$repo/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release \
    -DTORVANE_BUILD_TESTS=$([ $with_tests = 1 ] && echo ON || echo OFF) \
    -DTORVANE_HOST_MAKE_ICO="$out/host/torvane-make-ico" \
    -DTORVANE_HOST_HELP_PDF="$out/host/help/windows/Help.pdf" \
    -DTORVANE_WINE_DLL_PATH="$kit/bin:$(realpath "$mingw_runtime"):/usr/$triple/lib" \
    -DCMAKE_CROSSCOMPILING_EMULATOR="$repo/scripts/windows/wine-run.sh" >/dev/null
nice -n 10 cmake --build "$out/cross" --parallel "$jobs"

# 3. The folder: what the programs load and nothing else.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$out/cross/CMakeCache.txt")
name=torvane-config-$version-windows-x64
dist=$out/$name
rm -rf "$dist" "$dist.zip" "$dist-setup.exe"
cmake --install "$out/cross" --prefix "$dist" >/dev/null
[ -f "$dist/Help.pdf" ] || { echo "windows.sh: Help.pdf is missing" >&2; exit 1; }
# The plugins Qt loads for the window: the platform and the style.
mkdir -p "$dist/platforms" "$dist/styles"
cp "$kit/plugins/platforms/qwindows.dll" "$dist/platforms/"
cp "$kit/plugins/styles/qwindowsvistastyle.dll" "$dist/styles/"
# Every DLL these files import that is not the system's, found in the kit or the mingw
# runtime, then what those import in turn.
imports() { $triple-objdump -p "$1" | sed -n 's/^\s*DLL Name: //p'; }
queue=("$dist"/*.exe "$dist"/platforms/*.dll "$dist"/styles/*.dll)
while [ ${#queue[@]} -gt 0 ]; do
    file=${queue[0]}
    queue=("${queue[@]:1}")
    for dll in $(imports "$file"); do
        [ -e "$dist/$dll" ] && continue
        for dir in "$kit/bin" "$mingw_runtime" "/usr/$triple/lib"; do
            if [ -f "$dir/$dll" ]; then
                cp "$dir/$dll" "$dist/"
                queue+=("$dist/$dll")
                break
            fi
        done
    done
done
find "$dist" \( -name '*.exe' -o -name '*.dll' \) -exec $triple-strip --strip-unneeded {} +
if [ -n "${TORVANE_SIGN_PFX:-}" ]; then
    for exe in "$dist"/*.exe; do "$repo/scripts/windows/sign.sh" "$exe"; done
fi

# 4. README.txt and the licences, in Windows' line ends.
crlf() { sed 's/\r\?$/\r/' "$1" >"$2"; }
sed "s/@VERSION@/$version/g" "$repo/packaging/windows/README.txt" >"$out/README.txt"
crlf "$out/README.txt" "$dist/README.txt"
licenses=$dist/licenses
mkdir -p "$licenses"
crlf "$repo/packaging/windows/Qt-source.txt" "$licenses/Qt-source.txt"
# Qt is built from the same sources as Debian's Qt packages, whose copyright files list
# every part of them; the licence texts are the system's own.
crlf /usr/share/doc/libqt6core6/copyright "$licenses/Qt.txt"
crlf /usr/share/doc/libqt6serialport6/copyright "$licenses/Qt-SerialPort.txt"
for text in LGPL-3 GPL-3 GPL-2; do crlf "/usr/share/common-licenses/$text" "$licenses/$text.0.txt"; done
# The mingw runtime: the copyright file of the package each of its DLLs came from.
for dll in "$dist"/*.dll; do
    for dir in "$mingw_runtime" "/usr/$triple/lib"; do
        [ -f "$dir/$(basename "$dll")" ] || continue
        package=$(dpkg -S "$(realpath "$dir/$(basename "$dll")")" | head -n1 | cut -d: -f1)
        crlf "/usr/share/doc/$package/copyright" "$licenses/$package.txt"
        break
    done
done

(cd "$out" && rm -f "$name.zip" && zip -q -r -X "$name.zip" "$name")
echo "windows.sh: $dist.zip ($(du -h "$dist.zip" | cut -f1)):"
(cd "$dist" && find . -type f | sed 's|^\./||' | sort | sed 's/^/    /')

# 5. The installer, of the same folder.
"$repo/scripts/windows/make-installer.sh" "$dist" "$version" "$dist-setup.exe" \
    "$out/cross/windows/torvane-config.ico"
echo "windows.sh: $dist-setup.exe ($(du -h "$dist-setup.exe" | cut -f1))"

if [ $with_tests = 1 ]; then
    exec "$repo/scripts/windows/wine-tier.sh" "$out"
fi
