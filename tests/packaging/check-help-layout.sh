#!/bin/sh
# Lays out a long made-up manual (many sections and subsections of varied length, so that
# headings fall at every height of a page and page numbers reach two digits) and checks
# it as the real one is checked: contents, outline, no heading alone at a page's foot.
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
    }
}' >"$tmp/manual.md"

QT_QPA_PLATFORM=offscreen "$make_help" "$tmp/manual.md" "$tmp/manual.pdf" || {
    echo "FAIL: make-help failed"
    exit 1
}
sh "$check" "$tmp/manual.pdf" "$tmp/manual.md"
