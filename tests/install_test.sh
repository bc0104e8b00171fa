#!/bin/sh
# Configures, builds and installs the project in a tree and a prefix of its
# own, then runs a short dialogue with the installed program, checks that
# the installed page carries the version, and uninstalls, with and without a
# DESTDIR of its own. Its own tree leaves the install manifest of the build
# under test as it was; the caller's DESTDIR is not followed, so that nothing
# lands outside the work directory, which is made in $TMPDIR and removed at
# the end. What it starts writes no file over 1 GiB (ulimit -f counts in
# blocks of 512 or 1024 bytes, by shell), so a broken build cannot fill the
# disk.
# DEADLINE is the seconds that the dialogue may take before it is stopped.
# Usage: install_test.sh CMAKE SOURCE GENERATOR CONFIG CXX BINDIR MANDIR VERSION DEADLINE
set -u
cmake=$1 source=$2 generator=$3 config=$4 cxx=$5 bindir=$6 mandir=$7 version=$8 deadline=$9
ulimit -f 1048576
for dir in "$bindir" "$mandir"; do
    case $dir in
    /*)
        echo "$dir is an absolute install directory, which a prefix of its own cannot hold: skipping"
        exit 77
        ;;
    esac
done
unset DESTDIR
if ! work=$(mktemp -d "${TMPDIR:-/tmp}/minutes-install-test.XXXXXX"); then
    echo "cannot make a work directory in ${TMPDIR:-/tmp}"
    exit 1
fi
trap 'rm -rf "$work"' EXIT
build=$work/build prefix=$work/prefix
if ! { "$cmake" -S "$source" -B "$build" -G "$generator" -DBUILD_TESTING=OFF \
        -DCMAKE_BUILD_TYPE="$config" -DCMAKE_CXX_COMPILER="$cxx" \
        -DCMAKE_INSTALL_BINDIR="$bindir" -DCMAKE_INSTALL_MANDIR="$mandir" &&
    "$cmake" --build "$build" --config "$config" &&
    "$cmake" --build "$build" --config "$config" --target uninstall >"$work/uninstall-first" 2>&1 &&
    "$cmake" --install "$build" --config "$config" --prefix "$prefix"; } >"$work/log" 2>&1; then
    cat "$work/log"
    echo "the build did not install"
    exit 1
fi

status=0
page=$prefix/$mandir/man1/minutes.1
if [ ! -f "$page" ]; then
    echo "no manual page at $page"
    status=1
elif ! grep -q "^\.TH .*\"minutes $version\"" "$page"; then
    echo "the manual page at $page does not carry version $version"
    status=1
fi
printf 'Time in minutes (0 to quit): 135 minutes are 2:15 HH:MM\nTime in minutes (0 to quit): ' \
    >"$work/expected"
# A program that hangs is stopped in time for this script to clean up.
printf '135\n0\n' | timeout -s KILL "$deadline" "$prefix/$bindir/minutes" >"$work/actual"
if [ $? -ne 0 ] || ! cmp "$work/expected" "$work/actual"; then
    echo "the installed $prefix/$bindir/minutes did not run the dialogue"
    status=1
fi

if ! grep -q "Nothing to uninstall" "$work/uninstall-first"; then
    echo "uninstall before any install did not say that there is nothing to uninstall:"
    cat "$work/uninstall-first"
    status=1
fi
# Removes what the install wrote and nothing else; $1 is the DESTDIR, if any.
uninstalls() {
    other=$1$prefix/$bindir/other
    touch "$other"
    if ! DESTDIR=$1 "$cmake" --build "$build" --config "$config" --target uninstall >"$work/log" 2>&1; then
        cat "$work/log"
        echo "uninstall failed${1:+ with DESTDIR=$1}"
        status=1
    fi
    for file in "$1$prefix/$bindir/minutes" "$1$prefix/$mandir/man1/minutes.1"; do
        if [ -e "$file" ]; then
            echo "uninstall${1:+ with DESTDIR=$1} left $file"
            status=1
        fi
    done
    if [ ! -f "$other" ]; then
        echo "uninstall${1:+ with DESTDIR=$1} removed $other, which no install wrote"
        status=1
    fi
}
uninstalls ""
stage=$work/stage
if ! DESTDIR=$stage "$cmake" --install "$build" --config "$config" --prefix "$prefix" >"$work/log" 2>&1 ||
    [ ! -f "$stage$prefix/$bindir/minutes" ]; then
    cat "$work/log"
    echo "the install with DESTDIR=$stage did not stage the program"
    status=1
fi
uninstalls "$stage"
exit $status
