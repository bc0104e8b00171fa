#!/bin/sh
# Installs the build into a fresh prefix, then runs a short dialogue with the
# installed program.
set -u
cmake=$1 build=$2 prefix=$3
rm -rf "$prefix"
"$cmake" --install "$build" --prefix "$prefix" >/dev/null || exit 1
status=0
if [ ! -f "$prefix/share/man/man1/minutes.1" ]; then
    echo "no manual page at $prefix/share/man/man1/minutes.1"
    status=1
fi
printf 'Time in minutes (0 to quit): 135 minutes are 2:15 HH:MM\nTime in minutes (0 to quit): ' \
    >"$prefix/expected"
printf '135\n0\n' | "$prefix/bin/minutes" >"$prefix/actual"
if [ $? -ne 0 ] || ! cmp "$prefix/expected" "$prefix/actual"; then
    echo "the installed $prefix/bin/minutes did not run the dialogue"
    status=1
fi
exit $status
