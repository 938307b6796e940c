#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests and the tools need; skips the
# package manager entirely when everything is already there.
set -euo pipefail
# lintian judges the Debian package in the package check; qpdf checks the help
# document's structure and reads its outline.
packages=(build-essential cmake ninja-build qt6-base-dev qt6-serialport-dev libgl-dev
          qt6-qpa-plugins fonts-wine fonts-dejavu-core fonts-dejavu-extra
          strace desktop-file-utils dpkg-dev help2man xdotool xvfb xauth clang libclang-rt-14-dev poppler-utils
          lintian qpdf
          # The Windows installer's script is built (makensis) and signed with a made-up
          # certificate (osslsigncode) by the packaging checks, also without the Qt kit.
          nsis osslsigncode
          # The manual page's examples are run as man shows them, the jq one among them.
          man-db jq
          # The window tests on a real X server: a small window manager that frames,
          # activates and names windows as a desktop does, and xprop to read that back;
          # the accessibility bus a screen reader reads the window over, and a session bus.
          openbox x11-utils at-spi2-core dbus-daemon)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
