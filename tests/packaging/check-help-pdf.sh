#!/bin/sh
# Checks the built help document against its Markdown source: A4 pages, the body font
# embedded, every word of the source on the pages (nothing lost in tables or code blocks),
# body text at a readable size, every screenshot that exists placed as an image, a table
# of contents whose page numbers are the pages the headings are on, an outline
# (bookmarks) of the same sections and subsections leading to the same pages, and no
# heading as the last line of a page. With a system, the document is that system's: the
# source is read without the other systems' parts, and the words that belong to one
# system only appear in its own document.
#
# usage: check-help-pdf.sh <Help.pdf> <manual.md> [linux|windows]
set -u
pdf=$1
md=$2
system=${3:-}
docs=$(dirname "$md")
status=0
fail() {
    echo "FAIL: $*"
    status=1
}

for tool in pdfinfo pdffonts pdftotext pdfimages qpdf python3; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool missing (scripts/install-deps.sh)"; exit 1; }
done
[ -s "$pdf" ] || { echo "FAIL: $pdf missing or empty"; exit 1; }

info=$(pdfinfo "$pdf")
echo "$info" | grep -q '^Page size:.*(A4)' || fail "pages are not A4: $(echo "$info" | grep 'Page size')"
pages=$(echo "$info" | sed -n 's/^Pages: *//p')
[ "${pages:-0}" -ge 2 ] || fail "only ${pages:-0} page(s)"

pdffonts "$pdf" | grep -q 'DejaVuSans .* yes' || fail "DejaVu Sans is not embedded"

# Words: runs of letters and digits. Image lines are left out of the source, since their
# paths are not printed. The extracted text has the font's ligatures spelt out, and a word
# may be glued to the next where pdftotext joined a line broken at a hyphen.
words() { tr -cs 'A-Za-z0-9' '\n' | sort -u; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
if [ -n "$system" ]; then
    # Parts stand between "<!-- only SYSTEM -->" and "<!-- end only -->" lines.
    awk -v want="$system" '
        /^<!-- only [a-z]+ -->$/ { part = $3; next }
        /^<!-- end only -->$/ { part = ""; next }
        part == "" || part == want' "$md" >"$tmp/manual.md"
    md=$tmp/manual.md
fi
grep -v '^!\[' "$md" | words >"$tmp/source"
pdftotext "$pdf" - | sed 's/ﬁ/fi/g; s/ﬂ/fl/g; s/ﬀ/ff/g; s/ﬃ/ffi/g; s/ﬄ/ffl/g' >"$tmp/text"
words <"$tmp/text" >"$tmp/printed"
missing=""
for word in $(comm -23 "$tmp/source" "$tmp/printed"); do
    grep -qF "$word" "$tmp/printed" || missing="$missing $word"
done
[ -z "$missing" ] || fail "words of the source not on the pages:$missing"

# Median height of the words on the pages, in points: a 10 pt body font gives about 11.
pdftotext -bbox "$pdf" - |
    sed -n 's/.*yMin="\([0-9.]*\)".*yMax="\([0-9.]*\)".*/\1 \2/p' |
    awk '{ print $2 - $1 }' | sort -n >"$tmp/heights"
median=$(awk '{ h[NR] = $1 } END { if (NR) print h[int((NR + 1) / 2)]; else print 0 }' "$tmp/heights")
awk -v m="$median" 'BEGIN { exit !(m >= 9 && m <= 16) }' ||
    fail "median word height $median pt: body text is not about 10 pt"

# Each picture the source refers to: placed when it exists, otherwise named in a note.
expected=0
for name in $(sed -n 's/^!\[[^]]*\](\([^)]*\)).*/\1/p' "$md"); do
    if [ -f "$docs/$name" ]; then
        expected=$((expected + 1))
    else
        grep -qF "Picture not available: $name" "$tmp/text" ||
            fail "missing picture $name is neither placed nor noted"
    fi
done
placed=$(pdfimages -list "$pdf" | awk 'NR > 2 && $3 == "image"' | wc -l)
[ "$placed" -ge "$expected" ] || fail "$placed image(s) placed, $expected picture(s) exist"

# The contents, the outline and the headings' pages. Headings ## and ### are listed;
# the text of each page is compared line by line, ligatures spelt out.
page_text() { pdftotext -layout -f "$1" -l "$1" "$pdf" - | tr -d '\f' | sed 's/ﬁ/fi/g; s/ﬂ/fl/g; s/ﬀ/ff/g'; }
for n in $(seq "${pages:-0}"); do
    page_text "$n" | sed 's/^ *//; s/ *$//' >"$tmp/page$n"
done
sed -n 's/^\(##\|###\) \(.*\)$/\1 \2/p' "$md" >"$tmp/headings"
grep -qx "Contents" "$tmp/page1" || fail "no Contents heading on the first page"
# The contents begin on the first page and may run on over the next ones.
cat $(seq -f "$tmp/page%g" "${pages:-0}") >"$tmp/all"
listed=0
while read -r marks title; do
    # The contents line: the title, spaces, the page number at the right.
    line=$(grep -E "^$(printf '%s' "$title" | sed 's/[].[*^$\\/]/\\&/g') +[0-9]+$" "$tmp/all" | head -n 1)
    if [ -z "$line" ]; then
        fail "the contents do not list '$title' with a page number"
        continue
    fi
    listed=$((listed + 1))
    number=${line##* }
    grep -qxF "$title" "$tmp/page$number" 2>/dev/null ||
        fail "the contents put '$title' on page $number, which does not begin a line with it"
    echo "$marks $number $title" >>"$tmp/contents"
done <"$tmp/headings"

# Outline: the same headings in the same order, subsections under their sections, each
# leading to the page the contents name. qpdf also checks the file's structure (the
# outline is added as an incremental update).
qpdf --check "$pdf" >"$tmp/qpdf-check" 2>&1 || fail "qpdf --check: $(cat "$tmp/qpdf-check")"
qpdf --json --json-key=outlines "$pdf" | python3 -c '
import json, sys
def walk(items, depth):
    for item in items:
        print("#" * depth, item["destpageposfrom1"], item["title"])
        walk(item["kids"], depth + 1)
walk(json.load(sys.stdin)["outlines"], 2)
' >"$tmp/outline" || fail "the outline cannot be read"
cmp -s "$tmp/outline" "$tmp/contents" ||
    fail "the outline differs from the contents (- contents, + outline): $(diff "$tmp/contents" "$tmp/outline" | grep '^[<>]' | head -n 6 | tr '<>' '-+' | tr '\n' ';')"

# No heading (of any level) alone at the foot of a page: the last line above the page
# number is never one.
sed -n 's/^#\{1,6\} //p' "$md" >"$tmp/titles"
for n in $(seq "${pages:-0}"); do
    last=$(grep -v '^$' "$tmp/page$n" | grep -vx '[0-9]*' | tail -n 1)
    [ -n "$last" ] && grep -qxF "$last" "$tmp/titles" && fail "heading '$last' alone at the foot of page $n"
done

# What a technician of one system reads that would mislead one of the other: Linux's
# package, group and device names, Windows' installer, COM ports and Device Manager.
linux_only='dpkg|usermod|dialout|/dev/tty'
windows_only='Device Manager|setup\.exe|%APPDATA%|COM[0-9]'
tr '\n' ' ' <"$tmp/text" >"$tmp/flat"
case $system in
linux)
    own=$linux_only other='Device Manager|setup\.exe'
    ;;
windows)
    own=$windows_only other=$linux_only
    ;;
*)
    own='' other=''
    ;;
esac
if [ -n "$own" ]; then
    old_ifs=$IFS
    IFS='|'
    for words in $own; do
        grep -Eq "$words" "$tmp/flat" || fail "the $system document does not speak of '$words'"
    done
    IFS=$old_ifs
    found=$(grep -Eo "$other" "$tmp/flat" | sort -u | tr '\n' ' ')
    [ -z "$found" ] || fail "the $system document speaks of another system's $found"
fi

[ $status -eq 0 ] && echo "passed: $pages A4 pages, body text $median pt, $placed image(s), $listed sections in the contents and the outline"
exit $status
