#!/usr/bin/env bash
# scripts/windows/deb-src-entry.sh over made-up apt folders: each case a folder's files
# and the entries expected (or none, with exit 1).
# usage: check-deb-src-entry.sh <deb-src-entry.sh>
set -euo pipefail
tool=$1
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
failures=0

# case NAME CODENAME EXPECTED FILE CONTENT [FILE CONTENT]...
case_() {
    local name=$1 codename=$2 expected=$3
    shift 3
    local etc=$root/$name
    mkdir -p "$etc/sources.list.d"
    while [ $# -gt 0 ]; do
        printf '%b' "$2" >"$etc/$1"
        shift 2
    done
    local got rc=0
    got=$("$tool" "$etc" "$codename" 2>"$root/$name.err") || rc=$?
    if [ -z "$expected" ]; then
        if [ "$rc" -ne 1 ] || [ -n "$got" ] || ! grep -q "no package source for $codename" "$root/$name.err"; then
            echo "FAIL $name: wanted exit 1 and a word, got exit $rc:"; echo "$got"; cat "$root/$name.err"
            failures=$((failures + 1))
        fi
    elif [ "$got" != "$(printf '%b' "$expected")" ]; then
        echo "FAIL $name: got"; echo "$got"; echo "wanted"; printf '%b\n' "$expected"
        failures=$((failures + 1))
    fi
}

key=/usr/share/keyrings/archive.gpg
case_ one-line-list bookworm \
    "Types: deb-src\nURIs: http://mirror.example/debian\nSuites: bookworm\nComponents: main contrib" \
    sources.list "# a comment\ndeb http://mirror.example/debian bookworm main contrib\ndeb-src http://x.example/debian bookworm main\n"
case_ list-with-options bookworm \
    "Types: deb-src\nURIs: https://mirror.example/debian\nSuites: bookworm-updates\nComponents: main\nSigned-By: $key" \
    sources.list.d/a.list "deb [arch=amd64 signed-by=$key] https://mirror.example/debian bookworm-updates main\n"
case_ deb822-stanzas bookworm \
    "Types: deb-src\nURIs: http://a.example/debian\nSuites: bookworm\nComponents: main\nSigned-By: $key\n\nTypes: deb-src\nURIs: http://a.example/debian\nSuites: bookworm-updates\nComponents: main\nSigned-By: $key\n\nTypes: deb-src\nURIs: http://a.example/debian-security\nSuites: bookworm-security\nComponents: main\nSigned-By: $key" \
    sources.list.d/debian.sources "Types: deb\nURIs: http://a.example/debian\nSuites: bookworm bookworm-updates\nComponents: main\nSigned-By: $key\n\nTypes: deb\nURIs: http://a.example/debian-security\nSuites: bookworm-security\nComponents: main\nSigned-By: $key\n"
case_ other-vendors-and-disabled-left-out bookworm \
    "Types: deb-src\nURIs: http://a.example/debian\nSuites: bookworm\nComponents: main" \
    sources.list.d/vendor.list "deb http://vendor.example/apt stable main\n" \
    sources.list.d/off.sources "Types: deb\nURIs: http://off.example/debian\nSuites: bookworm\nComponents: main\nEnabled: no\n" \
    sources.list.d/on.sources "Types: deb\nURIs: http://a.example/debian\nSuites: bookworm\nComponents: main\n"
case_ same-entry-twice-once bookworm \
    "Types: deb-src\nURIs: http://a.example/debian\nSuites: bookworm\nComponents: main" \
    sources.list "deb http://a.example/debian bookworm main\n" \
    sources.list.d/again.list "deb http://a.example/debian bookworm main\n"
case_ only-sources-entries bookworm "" \
    sources.list "deb-src http://a.example/debian bookworm main\n"
case_ another-release-only bookworm "" \
    sources.list "deb http://a.example/debian trixie main\n"
case_ nothing-at-all bookworm ""

[ "$failures" -eq 0 ] && echo "all cases pass"
exit "$failures"
