#!/bin/sh
# Lays out a long made-up manual (many sections and subsections of varied length, so that
# headings fall at every height of a page and page numbers reach two digits) and checks
# it as the real one is checked: contents, outline, no heading alone at a page's foot, no
# table row split across pages.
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
sh "$check" "$tmp/manual.pdf" "$tmp/manual.md"
