#!/bin/bash
# Renders each program's manual page as man shows it and fails on any warning of groff or
# man, and on any option or PAPERLANTERN_ variable of the program's --help that the page
# does not describe.
# Usage: ManPages.sh PROGRAM PAGE [PROGRAM PAGE]...
status=0
while [ $# -ge 2 ]; do
    program=$1
    page=$2
    shift 2
    warnings=$(groff -man -ww -z "$page" 2>&1)
    warnings+=$(MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
    if [ -n "$warnings" ]; then
        echo "FAIL: $page:"
        echo "$warnings"
        status=1
        continue
    fi
    text=$(MANWIDTH=200 man -E UTF-8 -l "$page")
    for section in NAME SYNOPSIS DESCRIPTION OPTIONS ENVIRONMENT 'EXIT STATUS' FILES; do
        grep -q "^$section\$" <<<"$text" || echo "FAIL: $page has no $section section" >&2
        grep -q "^$section\$" <<<"$text" || status=1
    done
    names=$("$program" --help 2>&1 | grep -oE -- '--[a-z][a-z0-9-]*|PAPERLANTERN_[A-Z0-9_]*[A-Z0-9]' |
            sort -u)
    for name in $names; do
        if ! grep -qF -- "$name" <<<"$text"; then
            echo "FAIL: $page does not describe $name of $(basename "$program") --help"
            status=1
        fi
    done
done
exit $status
