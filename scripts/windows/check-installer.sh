#!/usr/bin/env bash
# The installer as a workshop runs it, under Wine in a fresh prefix of its own: installed
# silently (/S) for the user alone (/CurrentUser) and then for every user (Wine's user is an
# administrator, so that is the installer's own choice there), each time checked: the
# files, the start menu's two links, the .el file type opening the window, the entry of
# Apps & features with version and publisher, the installed torvane-cli.exe answering (and
# the installed window showing, when there is an X server, as in the tier).
# The installation for the user goes over an earlier version, as an upgrade: the user's
# files stay, the earlier version's own go. Then a
# silent uninstall: nothing of the installer's is left, everything of the user's is.
#
#   scripts/windows/check-installer.sh <setup.exe> <version> [folder]   (wine-tier.sh runs it)
#
# With the folder the installer was made of, the earlier version is an installer of that
# folder with one file more, which the upgrade must remove; without, the installer itself.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
setup=$(realpath "$1")
version=$2
folder=${3:+$(realpath "$3")}
work=$(mktemp -d /tmp/torvane-installer.XXXXXX)
export WINEPREFIX=$work/prefix
# No desktop entries in the build machine's own menus for the links the installer makes.
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
cleanup() {
    wineserver -k 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
# shellcheck source=scripts/windows/checks.sh
. "$here/checks.sh"

wineboot -i >/dev/null 2>&1
wineserver -w
drive_c=$WINEPREFIX/drive_c
user=$(wine cmd /c 'echo %USERNAME%' 2>/dev/null | tr -d '\r')
appdata=$drive_c/users/$user/AppData/Roaming
data="$appdata/KVX VOVUD ZMO CONTROLLER SOFTWARE"
product="Torvane Configuration Tool"
uninstall_key='Software\Microsoft\Windows\CurrentVersion\Uninstall\TorvaneConfigurationTool'

# The registry as the Wine server left it on disk once the programs had ended (every
# step below waits for that): user.reg holds HKCU, system.reg HKLM. Reading the files is
# instant where each "wine reg" takes seconds.
reg_file() { if [ "$1" = HKLM ]; then echo "$WINEPREFIX/system.reg"; else echo "$WINEPREFIX/user.reg"; fi; }
reg_value() { # hive, key, value name ("" for the default): its text, empty when missing
    local name='@'
    [ -n "$3" ] && name="\"$3\""
    # Through the environment: awk -v would take the doubled backslashes for escapes.
    KEY="[${2//\\/\\\\}]" NAME="$name=" awk '
        BEGIN { key = ENVIRON["KEY"]; name = ENVIRON["NAME"] }
        $0 == key || index($0, key " ") == 1 { inside = 1; next }
        /^\[/ { inside = 0 }
        inside && index($0, name) == 1 {
            v = substr($0, length(name) + 1)
            sub(/^"/, "", v); sub(/"$/, "", v)
            gsub(/\\"/, "\"", v); gsub(/\\\\/, "\\", v)
            print v
            exit
        }' "$(reg_file "$1")"
}
no_key() { # hive, key: the hive's file is there and the key is not
    local file
    file=$(reg_file "$1")
    [ -s "$file" ] && ! grep -qF "[${2//\\/\\\\}]" "$file"
}
links_of() { # the start menu folder: its two links
    test -f "$1/$product/KVX VOVUD ZMO CONTROLLER SOFTWARE.lnk" &&
        test -f "$1/$product/Torvane command line.lnk" &&
        # The console's link: cmd with the program's folder put on its PATH.
        strings -el "$1/$product/Torvane command line.lnk" | grep -qF "set \"PATH=$2;%PATH%\""
}
cli_version() { wine "$1/torvane-cli.exe" --version 2>/dev/null | tr -d '\r' | grep -qF "$version"; }

# The installed window shows with its caption (on the tier's X server), then is ended.
window_shows() {
    wine "$1/torvane-config.exe" >/dev/null 2>&1 &
    local pid=$! window
    window=$(timeout 90 xdotool search --sync --onlyvisible --name "^KVX VOVUD ZMO CONTROLLER SOFTWARE$" | head -n1 || true)
    kill "$pid" 2>/dev/null || true
    wineserver -k 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    test -n "$window"
}

installed() { # the checks of one installation: mode, hive, folder (Linux), folder (Windows), start menu
    local mode=$1 hive=$2 dir=$3 windir=$4 menu=$5
    check "$mode: the programs, the manual, README and licences, the default profile" \
        test -f "$dir/torvane-config.exe" -a -f "$dir/torvane-cli.exe" -a -f "$dir/Help.pdf" \
        -a -f "$dir/README.txt" -a -d "$dir/licenses" -a -f "$dir/Profiles/DefaultProfile.el" \
        -a -f "$dir/uninstall.exe"
    check "$mode: the start menu's window and console links" links_of "$menu" "$windir"
    check "$mode: .el files open in the window" \
        test "$(reg_value "$hive" 'Software\Classes\.el' "")" = Torvane.Profile
    check "$mode: the window is given the file" \
        test "$(reg_value "$hive" 'Software\Classes\Torvane.Profile\shell\open\command' "")" = "\"$windir\\torvane-config.exe\" \"%1\""
    check "$mode: Apps & features names it, its version and publisher" \
        test "$(reg_value "$hive" "$uninstall_key" DisplayName)|$(reg_value "$hive" "$uninstall_key" DisplayVersion)|$(reg_value "$hive" "$uninstall_key" Publisher)" = "$product|$version|Torvane"
    check "$mode: the uninstaller is registered" \
        test "$(reg_value "$hive" "$uninstall_key" QuietUninstallString)" = "\"$windir\\uninstall.exe\" /S"
    check "$mode: the installed torvane-cli.exe answers" cli_version "$dir"
}
uninstalled() { # mode, hive, folder, start menu; the user's files are checked by the caller
    local mode=$1 hive=$2 dir=$3 menu=$4
    check "$mode: uninstalled, no program file left" \
        test -z "$(find "$dir" -type f ! -name 'mine.el' 2>/dev/null)"
    check "$mode: the start menu folder is gone" test ! -e "$menu/$product"
    check "$mode: the file type and the Apps & features entry are gone" \
        eval "no_key $hive 'Software\Classes\Torvane.Profile' && no_key $hive '$uninstall_key' &&
              no_key $hive 'Software\Classes\.el'"
}

# The user's own files: profiles and backups in the data folder, a profile saved beside
# the program (a per-user installation's folder may be written).
mkdir -p "$data/Profiles" "$data/Backups"
echo mine >"$data/Profiles/customer.el"
echo backup >"$data/Backups/backup.el"
user_files_kept() {
    test -f "$data/Profiles/customer.el" -a -f "$data/Backups/backup.el" -a -f "$1/Profiles/mine.el"
}

echo "== installer: for the user alone, over an earlier version"
dir=$drive_c/users/$user/AppData/Local/Programs/$product
windir="C:\\users\\$user\\AppData\\Local\\Programs\\$product"
menu="$appdata/Microsoft/Windows/Start Menu/Programs"
# The earlier version: the folder with one file more, or else this installer itself.
earlier=$setup
if [ -n "$folder" ]; then
    cp -a "$folder" "$work/earlier"
    echo earlier >"$work/earlier/Qt6Earlier.dll"
    TORVANE_NSIS_FAST=1 "$here/make-installer.sh" "$work/earlier" 0.0.0.1 "$work/earlier-setup.exe" >/dev/null
    earlier=$work/earlier-setup.exe
fi
wine "$earlier" /S /CurrentUser
wineserver -w
echo mine >"$dir/Profiles/mine.el"
wine "$setup" /S /CurrentUser
wineserver -w
check "for the user: an upgrade keeps the user's files" user_files_kept "$dir"
if [ -n "$folder" ]; then
    check "for the user: an upgrade leaves no file of the earlier version" test ! -e "$dir/Qt6Earlier.dll"
fi
installed "for the user" HKCU "$dir" "$windir" "$menu"
if [ -n "${DISPLAY:-}" ] && command -v xdotool >/dev/null; then
    check "for the user: the installed window shows" window_shows "$dir"
else
    echo "  skip  for the user: the installed window shows (no X server)"
fi
wine "$dir/uninstall.exe" /S
# The uninstaller runs from a copy of itself: wait for that.
wineserver -w
uninstalled "for the user" HKCU "$dir" "$menu"
check "for the user: the user's profiles and backups stay" user_files_kept "$dir"

echo "== installer: as administrator, for every user"
dir="$drive_c/Program Files/$product"
windir="C:\\Program Files\\$product"
menu="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs"
wine "$setup" /S
wineserver -w
installed "for every user" HKLM "$dir" "$windir" "$menu"
mkdir -p "$dir/Profiles" && echo mine >"$dir/Profiles/mine.el"
wine "$dir/uninstall.exe" /S
wineserver -w
uninstalled "for every user" HKLM "$dir" "$menu"
check "for every user: the user's profiles and backups stay" user_files_kept "$dir"

if [ "$failures" -gt 0 ]; then
    echo "check-installer: $failures check(s) failed"
    exit 1
fi
echo "check-installer: all checks passed"
