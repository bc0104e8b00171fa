#!/bin/sh
# The manual page renders without a single warning, from groff and from
# mandoc's and man's own checks where they are installed, and has every
# section.
page=$1
if ! command -v groff >/dev/null 2>&1; then
    echo "groff is not installed: skipping the manual page check"
    exit 77
fi
status=0
# warns CHECKER TEXT: fails the test when the checker said anything.
warns() {
    if [ -n "$2" ]; then
        printf '%s warns about %s:\n%s\n' "$1" "$page" "$2"
        status=1
    fi
}
warns groff "$(groff -man -ww -z "$page" 2>&1)"
if command -v mandoc >/dev/null 2>&1; then
    warns mandoc "$(mandoc -Tlint "$page" 2>&1)"
else
    echo "mandoc is not installed: its check is left out"
fi
if command -v man >/dev/null 2>&1; then
    # The page itself goes to standard output; the warnings to standard error.
    warns man "$(man --warnings -l "$page" 2>&1 >/dev/null)"
else
    echo "man is not installed: its check is left out"
fi
text=$(groff -man -Tascii -P-c -P-b -P-o -P-u "$page")
for section in NAME SYNOPSIS DESCRIPTION 'EXIT STATUS' EXAMPLES 'SEE ALSO'; do
    if ! printf '%s\n' "$text" | grep -qx "$section"; then
        echo "$page has no $section section"
        status=1
    fi
done
exit $status
