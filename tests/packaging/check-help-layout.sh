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
        # A table right under a heading of its own: when the table must start a new page,
        # its heading goes along.
        if (s % 3 == 1) {
            print ""
            print "### " s ".3 Table of section " s
            print ""
            print "| Setting | Meaning | Range |"
            print "|---|---|---|"
            # A first row many lines high: a heading near a page foot fits there, the row
            # does not.
            cell = ""
            for (w = 1; w <= 12; w++)
                cell = cell "Words of a tall first row, part " w " "
            print "| Row 1 | " cell " | 1 to 10 |"
            for (r = 2; r <= 2 + s % 4; r++)
                print "| Row " r " | Words of row " r " of table " s " | 1 to " r * 10 " |"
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

# A system's part of the manual that never ends, or of a system there is none of, would
# lose or show text silently: make-help must refuse the manual.
part_refused() { # name, the message expected, markdown
    printf '# Parts\n\nSome text.\n\n%s\n' "$3" >"$tmp/$1.md"
    if QT_QPA_PLATFORM=offscreen "$make_help" --system windows "$tmp/$1.md" "$tmp/$1.pdf" 2>"$tmp/$1.err"; then
        echo "FAIL: make-help laid out a manual with $1"
        return 1
    fi
    grep -q "$2" "$tmp/$1.err" || { echo "FAIL: $1: $(cat "$tmp/$1.err")"; return 1; }
}
part_refused "a part never ended" "never ends" "$(printf '<!-- only linux -->\nLinux text.')" || exit 1
part_refused "a part of no system" "no such system: macos" \
    "$(printf '<!-- only macos -->\nText.\n<!-- end only -->')" || exit 1
part_refused "a part in a part" "inside the part" \
    "$(printf '<!-- only linux -->\n<!-- only windows -->\nText.\n<!-- end only -->\n<!-- end only -->')" || exit 1
echo "passed: make-help refuses a manual whose system parts do not pair up"
