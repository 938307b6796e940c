#!/bin/sh
# The installer's script builds: makensis takes packaging/windows/torvane-config.nsi with
# the file lists scripts/windows/make-installer.sh writes, for a made-up folder with
# subfolders and names with blanks and umlauts, as scripts/windows.sh gives it the real
# one. With a made-up certificate the installer comes out signed by it. (What the
# installer does is checked under Wine: scripts/windows/check-installer.sh.)
#
# usage: check-installer-script.sh <repository>
set -u
repo=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
command -v makensis >/dev/null || { echo "SKIP: makensis missing (apt-get install nsis)"; exit 77; }

dist=$tmp/torvane-config-9.8.7.6-windows-x64
mkdir -p "$dist/platforms" "$dist/Profiles" "$dist/licenses/Ä folder"
for f in torvane-config.exe torvane-cli.exe Help.pdf README.txt platforms/qwindows.dll \
    Profiles/DefaultProfile.el "licenses/Ä folder/a licence.txt"; do
    echo "$f" >"$dist/$f"
done
"$repo/scripts/windows/make-installer.sh" "$dist" 9.8.7.6 "$tmp/setup.exe" >"$tmp/log" 2>&1 ||
    { echo "FAIL: makensis refused the script:"; cat "$tmp/log"; exit 1; }
# A Windows program with the version it was given.
head -c 2 "$tmp/setup.exe" | grep -q MZ || { echo "FAIL: the installer is no Windows program"; exit 1; }
strings -el "$tmp/setup.exe" | grep -qx 9.8.7.6 ||
    { echo "FAIL: the installer's version information lacks 9.8.7.6"; exit 1; }
echo "passed: the installer builds"

if command -v osslsigncode >/dev/null && command -v openssl >/dev/null; then
    openssl req -x509 -newkey rsa:2048 -nodes -keyout "$tmp/key.pem" -out "$tmp/cert.pem" \
        -days 2 -subj "/CN=Torvane signing check" 2>/dev/null &&
        openssl pkcs12 -export -inkey "$tmp/key.pem" -in "$tmp/cert.pem" -out "$tmp/cert.pfx" \
            -passout pass:check 2>/dev/null ||
        { echo "FAIL: no test certificate could be made"; exit 1; }
    echo check >"$tmp/password"
    TORVANE_SIGN_PFX=$tmp/cert.pfx TORVANE_SIGN_PASSWORD_FILE=$tmp/password \
        "$repo/scripts/windows/make-installer.sh" "$dist" 9.8.7.6 "$tmp/signed.exe" >"$tmp/log" 2>&1 ||
        { echo "FAIL: the signed build failed:"; cat "$tmp/log"; exit 1; }
    osslsigncode verify -in "$tmp/signed.exe" 2>&1 | grep -q "Subject: /CN=Torvane signing check" ||
        { echo "FAIL: the installer is not signed with the given certificate"; exit 1; }
    echo "passed: the installer is signed when a certificate is given"
fi
