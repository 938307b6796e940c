#!/usr/bin/env bash
# Makes the installer from the folder scripts/windows.sh lays out, with NSIS (Debian's
# nsis package; makensis runs on Linux) and packaging/windows/torvane-config.nsi:
#
#   scripts/windows/make-installer.sh <folder> <version> <setup.exe> [icon.ico]
#
# The installer takes every file of the folder; its uninstaller removes exactly those
# (listed here, file by file) and their folders when nothing else is left in them. With
# TORVANE_SIGN_PFX set, the installer and its uninstaller are signed (scripts/windows/sign.sh).
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
dist=$(realpath "$1")
version=$2
setup=$(realpath -m "$3")
icon=${4:-}
command -v makensis >/dev/null || { echo "make-installer: makensis is missing (apt-get install nsis)" >&2; exit 2; }
[ -f "$dist/torvane-config.exe" ] || { echo "make-installer: no torvane-config.exe in $dist" >&2; exit 2; }

lists=$(mktemp -d)
trap 'rm -rf "$lists"' EXIT
win() { printf '%s' "$1" | sed 's|/|\\|g'; }
# Folders first to last for the install, files then folders deepest first for the removal.
(cd "$dist" && find . -mindepth 1 -type d | sed 's|^\./||' | sort) >"$lists/dirs"
(cd "$dist" && find . -type f | sed 's|^\./||' | sort) >"$lists/files"
{
    echo 'SetOutPath "$INSTDIR"'
    grep -v / "$lists/files" | while read -r f; do echo "File \"$dist/$f\""; done
    while read -r d; do
        echo "SetOutPath \"\$INSTDIR\\$(win "$d")\""
        awk -v d="$d/" 'index($0, d) == 1 && substr($0, length(d) + 1) !~ /\//' "$lists/files" |
            while read -r f; do echo "File \"$dist/$f\""; done
    done <"$lists/dirs"
    echo 'SetOutPath "$INSTDIR"'
} >"$lists/install.nsh"
{
    while read -r f; do echo "Delete \"\$INSTDIR\\$(win "$f")\""; done <"$lists/files"
    sort -r "$lists/dirs" | while read -r d; do echo "RMDir \"\$INSTDIR\\$(win "$d")\""; done
} >"$lists/remove.nsh"

defines=(-DVERSION="$version" -DSOURCE="$dist" -DFILES="$lists/install.nsh"
         -DREMOVE="$lists/remove.nsh" -DOUTFILE="$setup")
[ -n "$icon" ] && defines+=(-DICON="$icon")
[ -n "${TORVANE_SIGN_PFX:-}" ] && defines+=(-DSIGN="$repo/scripts/windows/sign.sh")
# TORVANE_NSIS_FAST=1: quick compression, for installers made only to be tested.
flags=()
[ -n "${TORVANE_NSIS_FAST:-}" ] && flags+=(-X"SetCompressor /FINAL zlib")
makensis -V2 -NOCD "${flags[@]}" "${defines[@]}" "$repo/packaging/windows/torvane-config.nsi"
