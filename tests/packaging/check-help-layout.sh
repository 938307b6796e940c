#!/bin/sh
# Lays out a long made-up manual (many sections and subsections of varied length, so that
# headings fall at every height of a page and page numbers reach two digits) and checks
# it as the real one is checked: contents, outline, no heading alone at a page's foot, no
# table row split across pages; and that a code line past the right margin is refused.
#
# usage: check-help-layout.sh <make-help> <check-help-pdf.sh>
set -u
make_help=$1
check=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

awk 'BEGIN {
    print "# Layout sample"
    print ""
    print "**A manual long enough for many pages**"
    for (s = 1; s <= 60; s++) {
        print ""
        print "## " s ". Section number " s
        for (t = 1; t <= 2; t++) {
            print ""
            print "### " s "." t " Subsection " t " of section " s
            print ""
            lines = 1 + (s * 7 + t * 3) % 4
            text = ""
            for (l = 1; l <= lines; l++)
                text = text "Words that fill line " l " of subsection " t " in section " s " and run on to the margin of the page. "
            print text
        }
        # Tables of rows two and three lines high, at every height of a page: no row
        # may run over a page foot (make-help fails if one does).
        if (s % 3 == 0) {
            print ""
            print "| Setting | Meaning | Range |"
            print "|---|---|---|"
            for (r = 1; r <= 4 + s % 9; r++) {
                cell = "Words of row " r " that run on to a second line in a narrow column"
                if (r % 2 == 0)
                    cell = cell " and on to a third line of the same cell in table " s
                print "| Row " r " of table " s " | " cell " | 1 to " r * 10 " |"
            }
        }
    }
}' >"$tmp/manual.md"

QT_QPA_PLATFORM=offscreen "$make_help" "$tmp/manual.md" "$tmp/manual.pdf" || {
    echo "FAIL: make-help failed"
    exit 1
}
sh "$check" "$tmp/manual.pdf" "$tmp/manual.md" || exit 1

# A code line longer than the text width would run off the page (code never wraps; a word
# of text, even in a table cell, breaks where it must): make-help must refuse it.
long_line=$(printf 'word%.0s ' $(seq 30))
refused() { # name, markdown
    printf '# Overflow\n\nSome text.\n\n%s\n' "$2" >"$tmp/$1.md"
    if QT_QPA_PLATFORM=offscreen "$make_help" "$tmp/$1.md" "$tmp/$1.pdf" 2>"$tmp/$1.err"; then
        echo "FAIL: make-help wrote a document whose $1 runs past the margin"
        return 1
    fi
    grep -q "runs past" "$tmp/$1.err" || { echo "FAIL: $1: $(cat "$tmp/$1.err")"; return 1; }
}
refused code-line "$(printf '```\n%s\n```' "$long_line")" || exit 1
echo "passed: make-help refuses a code line past the margin"
