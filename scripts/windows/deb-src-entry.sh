#!/usr/bin/env bash
# Prints a deb-src entry (deb822 form) for the Debian archive this machine already
# installs from, so that a source package can be fetched from the same place: the URIs,
# suites, components and key of its existing "deb" entries, one-line (*.list) or deb822
# (*.sources). Only the suites of the machine's release (CODENAME, CODENAME-updates,
# ...): another vendor's archive on the machine has no sources to offer. Exits 1 with a
# word on standard error when the machine has no such entry.
# usage: deb-src-entry.sh [APT_ETC [CODENAME]]   (defaults: /etc/apt, the release's own)
set -euo pipefail
etc=${1:-/etc/apt}
# shellcheck source=/dev/null
codename=${2:-$(. /etc/os-release 2>/dev/null && echo "${VERSION_CODENAME:-}")}

files=()
[ -f "$etc/sources.list" ] && files+=("$etc/sources.list")
for f in "$etc"/sources.list.d/*.list "$etc"/sources.list.d/*.sources; do
    [ -f "$f" ] && files+=("$f")
done

# One line per binary entry: "URI|SUITE|COMPONENTS|SIGNED-BY".
entries() {
    local f
    for f in "${files[@]+"${files[@]}"}"; do
        case $f in
        *.sources)
            # Stanzas are separated by blank lines; Enabled: no switches one off.
            awk '
                function flush() {
                    if (types ~ /(^| )deb( |$)/ && enabled != "no")
                        for (i = 1; i <= nu; i++) for (j = 1; j <= ns; j++)
                            print uris[i] "|" suites[j] "|" comps "|" key
                    types = ""; nu = 0; ns = 0; comps = ""; key = ""; enabled = ""
                }
                /^[ \t]*#/ { next }
                /^[ \t]*$/ { flush(); next }
                {
                    field = tolower($1); sub(/:$/, "", field)
                    value = $0; sub(/^[^:]*:[ \t]*/, "", value)
                    if (field == "types") types = value
                    else if (field == "uris") nu = split(value, uris, /[ \t]+/)
                    else if (field == "suites") ns = split(value, suites, /[ \t]+/)
                    else if (field == "components") comps = value
                    else if (field == "signed-by") key = value
                    else if (field == "enabled") enabled = tolower(value)
                }
                END { flush() }' "$f"
            ;;
        *)
            # deb [options] URI SUITE COMPONENT...
            awk '
                $1 != "deb" { next }
                {
                    key = ""; n = 2
                    if ($2 ~ /^\[/) {
                        while (n <= NF) {
                            if ($n ~ /^\[?signed-by=/) { key = $n; sub(/^\[?signed-by=/, "", key); sub(/\]$/, "", key) }
                            if ($n ~ /\]$/) { n++; break }
                            n++
                        }
                    }
                    uri = $n; suite = $(n + 1); comps = ""
                    for (i = n + 2; i <= NF; i++) comps = comps (comps == "" ? "" : " ") $i
                    print uri "|" suite "|" comps "|" key
                }' "$f"
            ;;
        esac
    done
}

found=0
declare -A seen=()
while IFS='|' read -r uri suite comps key; do
    if [ -z "$uri" ] || [ -z "$suite" ]; then continue; fi
    case $suite in "$codename" | "$codename"-*) ;; *) [ -z "$codename" ] || continue ;; esac
    [ -z "${seen[$uri|$suite]:-}" ] || continue
    seen[$uri|$suite]=1
    [ "$found" -eq 0 ] || echo
    found=1
    echo "Types: deb-src"
    echo "URIs: $uri"
    echo "Suites: $suite"
    echo "Components: ${comps:-main}"
    [ -z "$key" ] || echo "Signed-By: $key"
done < <(entries)

if [ "$found" -eq 0 ]; then
    echo "no package source for ${codename:-this release} on this machine (no \"deb\" entry in $etc/sources.list or $etc/sources.list.d/): add the archive you install from, then run again" >&2
    exit 1
fi
