#!/usr/bin/env bash
# Signs a Windows program file in place (Authenticode, with Debian's osslsigncode), for
# scripts/windows.sh and the installer's build. The certificate comes from the environment:
#   TORVANE_SIGN_PFX             the certificate and its key, a PKCS#12 file (.pfx)
#   TORVANE_SIGN_PASSWORD_FILE   a file holding its password (optional)
#   TORVANE_SIGN_TIMESTAMP       a time-stamping service's address (optional; without one
#                                the signature holds only while the certificate is valid)
#
#   scripts/windows/sign.sh <file.exe|file.dll>
set -euo pipefail
file=$1
: "${TORVANE_SIGN_PFX:?sign.sh: TORVANE_SIGN_PFX must name the certificate}"
command -v osslsigncode >/dev/null ||
    { echo "sign.sh: osslsigncode is missing (apt-get install osslsigncode)" >&2; exit 2; }
args=(sign -pkcs12 "$TORVANE_SIGN_PFX" -n "Torvane Configuration Tool" -h sha256)
[ -n "${TORVANE_SIGN_PASSWORD_FILE:-}" ] && args+=(-readpass "$TORVANE_SIGN_PASSWORD_FILE")
[ -n "${TORVANE_SIGN_TIMESTAMP:-}" ] && args+=(-ts "$TORVANE_SIGN_TIMESTAMP")
signed=$(mktemp "$file.XXXXXX")
trap 'rm -f "$signed"' EXIT
# osslsigncode will not write over an existing file.
rm -f "$signed"
osslsigncode "${args[@]}" -in "$file" -out "$signed" >/dev/null
# Over the file itself, so that it keeps its mode.
cat "$signed" >"$file"
