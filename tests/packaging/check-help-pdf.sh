#!/bin/sh
# Checks the built help document against its Markdown source: A4 pages, the body font
# embedded, every word of the source on the pages (nothing lost in tables or code blocks),
# body text at a readable size, and every screenshot that exists placed as an image.
#
# usage: check-help-pdf.sh <Help.pdf> <manual.md>
set -u
pdf=$1
md=$2
docs=$(dirname "$md")
status=0
fail() {
    echo "FAIL: $*"
    status=1
}

for tool in pdfinfo pdffonts pdftotext pdfimages; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool missing (poppler-utils)"; exit 1; }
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

[ $status -eq 0 ] && echo "passed: $pages A4 pages, body text $median pt, $placed image(s)"
exit $status
