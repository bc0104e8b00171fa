#!/bin/sh
# The manual page renders without a single warning and has every section.
page=$1
if ! command -v groff >/dev/null 2>&1; then
    echo "groff is not installed: skipping the manual page check"
    exit 77
fi
warnings=$(groff -man -ww -z "$page" 2>&1)
if [ -n "$warnings" ]; then
    printf 'groff warns about %s:\n%s\n' "$page" "$warnings"
    exit 1
fi
text=$(groff -man -Tascii -P-c -P-b -P-o -P-u "$page")
status=0
for section in NAME SYNOPSIS DESCRIPTION 'EXIT STATUS' EXAMPLES 'SEE ALSO'; do
    if ! printf '%s\n' "$text" | grep -qx "$section"; then
        echo "$page has no $section section"
        status=1
    fi
done
exit $status
