#!/bin/sh
# The coverage of the program's source by the test suite, from the counts
# that its runs add up in the object's .gcda file.
#   clear: removes the counts, before the first test
#   check: prints gcov's summary for the source and fails unless every line
#          and every branch was taken, after the last test
# Usage: coverage_check.sh GCOV OBJECT SOURCE clear|check
set -u
gcov=$1 object=$2 source=$3 action=$4
counts=${object%.o}.gcda
case $action in
clear)
    if ! rm -f "$counts"; then
        echo "cannot remove the counts in $counts"
        exit 1
    fi
    exit 0
    ;;
check) ;;
*)
    echo "usage: coverage_check.sh GCOV OBJECT SOURCE clear|check"
    exit 2
    ;;
esac
if [ ! -f "$counts" ]; then
    echo "no counts in $counts: no test ran the program, or it was not built for coverage"
    exit 1
fi
# -n writes no annotated copy; -b adds the branches. gcov names each file
# that the object's code comes from, headers too; the source's part is the
# lines after its "File" line, up to a blank line or a measure seen already,
# as the total that ends the report.
if ! report=$(cd "$(dirname "$counts")" && "$gcov" -b -n -o "$object" "$source" 2>&1); then
    printf '%s\n' "$report"
    echo "gcov failed"
    exit 1
fi
summary=$(printf '%s\n' "$report" | awk -F: -v file="File '$source'" '
    $0 == file { inside = 1; print; next }
    inside && ($0 == "" || seen[$1]++) { exit }
    inside { print }')
if [ -z "$summary" ]; then
    printf '%s\n' "$report"
    echo "gcov says nothing of $source"
    exit 1
fi
printf '%s\n' "$summary"
status=0
for measure in 'Lines executed' 'Branches executed' 'Taken at least once'; do
    if ! printf '%s\n' "$summary" | grep -q "^$measure:100\.00% of "; then
        echo "not every one taken: $measure"
        status=1
    fi
done
exit $status
