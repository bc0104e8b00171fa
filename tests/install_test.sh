#!/bin/sh
# Configures, builds and installs the project in a tree and a prefix of its
# own, then runs a short dialogue with the installed program, checks that
# the installed page carries the version, and uninstalls after installs with
# and without a DESTDIR of its own, in turn. Its own tree leaves the install manifest of the build
# under test as it was; the caller's DESTDIR is not followed, so that nothing
# lands outside the work directory, which is made in $TMPDIR and removed at
# the end. What it starts writes no file over 1 GiB (ulimit -f counts in
# blocks of 512 or 1024 bytes, by shell), so a broken build cannot fill the
# disk.
# DEADLINE is the seconds that the dialogue may take before it is stopped;
# STATIC_MUSL, STATIC and I386 (ON or OFF) build the program as the build
# under test does.
# Usage: install_test.sh CMAKE SOURCE GENERATOR CONFIG CXX BINDIR MANDIR VERSION DEADLINE STATIC_MUSL STATIC I386
set -u
cmake=$1 source=$2 generator=$3 config=$4 cxx=$5 bindir=$6 mandir=$7 version=$8 deadline=$9
static_musl=${10} static=${11} i386=${12}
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
        -DCMAKE_BUILD_TYPE="$config" -DCMAKE_CXX_COMPILER="$cxx" -DMINUTES_STATIC_MUSL="$static_musl" \
        -DMINUTES_STATIC="$static" -DMINUTES_I386="$i386" \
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
# The uninstall removes what the last install wrote, where it wrote it, and
# nothing else: not another file in the same directory, and never the files
# of an earlier install under another DESTDIR.
program=$prefix/$bindir/minutes
stage=$work/stage
# install_under DESTDIR: installs again, staged under DESTDIR when it is not empty.
install_under() {
    if ! DESTDIR=$1 "$cmake" --install "$build" --config "$config" --prefix "$prefix" \
        >"$work/log" 2>&1 || [ ! -f "$1$program" ]; then
        cat "$work/log"
        echo "the install${1:+ with DESTDIR=$1} did not put the program in place"
        status=1
    fi
}
# uninstall_under DESTDIR: runs the uninstall with that DESTDIR in its environment.
uninstall_under() {
    DESTDIR=$1 "$cmake" --build "$build" --config "$config" --target uninstall >"$work/log" 2>&1
}
# uninstalls WANT: the uninstall, with no DESTDIR, succeeds (yes) or fails (no).
uninstalls() {
    if uninstall_under ""; then got=yes; else got=no; fi
    if [ "$got" != "$1" ]; then
        cat "$work/log"
        echo "$step: the uninstall $([ "$1" = yes ] && echo failed || echo did not fail)"
        status=1
    fi
}
# said TEXT: the last command's log says TEXT, however CMake folded its lines.
said() {
    if ! tr '\n' ' ' <"$work/log" | tr -s ' ' | grep -qF "$1"; then
        cat "$work/log"
        echo "$step: the log does not say \"$1\""
        status=1
    fi
}
# files there|gone ROOT [PREFIX]: the program and the page, under ROOT and
# the install's prefix or PREFIX, are there or gone.
files() {
    at=${3:-$prefix}
    for file in "$2$at/$bindir/minutes" "$2$at/$mandir/man1/minutes.1"; do
        if [ "$1" = there ] && [ ! -f "$file" ]; then
            echo "$step: $file is gone"
            status=1
        elif [ "$1" = gone ] && [ -e "$file" ]; then
            echo "$step: $file is still there"
            status=1
        fi
    done
}
touch "$prefix/$bindir/other"

step="a staged install, then a plain uninstall"
install_under "$stage"
if ! uninstall_under ""; then
    cat "$work/log"
    echo "$step: the uninstall failed"
    status=1
fi
files gone "$stage"
files there ""

step="an uninstall with a DESTDIR that no install used"
install_under "$stage"
if uninstall_under "$work/elsewhere"; then
    echo "$step: the uninstall did not fail"
    status=1
# CMake folds a long message over lines.
elif ! tr '\n' ' ' <"$work/log" | tr -s ' ' |
    grep -qF "under DESTDIR=$stage, not under DESTDIR=$work/elsewhere"; then
    cat "$work/log"
    echo "$step: the refusal does not name both DESTDIRs"
    status=1
fi
files there "$stage"
files there ""

step="an uninstall with the DESTDIR of the install"
if ! uninstall_under "$stage"; then
    cat "$work/log"
    echo "$step: the uninstall failed"
    status=1
fi
files gone "$stage"
files there ""

step="a plain install, then a plain uninstall"
install_under ""
if ! uninstall_under ""; then
    cat "$work/log"
    echo "$step: the uninstall failed"
    status=1
fi
files gone ""

step="a relative DESTDIR, from another directory than the build tree"
mkdir -p "$work/top" "$build/relative$prefix/$bindir"
# What happens to stand where the DESTDIR would be, taken from the build tree.
echo decoy >"$build/relative$program"
if ! (cd "$work/top" && DESTDIR=relative "$cmake" --install "$build" --config "$config" \
    --prefix "$prefix" >"$work/log" 2>&1); then
    cat "$work/log"
    echo "$step: the install failed"
    status=1
fi
files there "$work/top/relative"
# Given to the uninstall, which runs in the build tree, it would mean another place.
if uninstall_under relative; then
    echo "$step: the uninstall with DESTDIR=relative did not fail"
    status=1
fi
said "is relative"
files there "$work/top/relative"
uninstalls yes
files gone "$work/top/relative"
if [ ! -f "$build/relative$program" ]; then
    echo "$step: the uninstall removed $build/relative$program, which no install wrote"
    status=1
fi

step="an install that fails part way"
install_under ""
broken=$work/broken
mkdir -p "$broken$prefix/$mandir"
touch "$broken$prefix/$mandir/man1"
if DESTDIR=$broken "$cmake" --install "$build" --config "$config" --prefix "$prefix" \
    >"$work/log" 2>&1; then
    echo "$step: the install into $broken did not fail"
    status=1
fi
uninstalls no
said "did not finish"
if uninstall_under "$broken"; then
    echo "$step: the uninstall with DESTDIR=$broken did not fail"
    status=1
fi
files there ""
# Once the install has been made whole, its uninstall removes what it wrote.
rm "$broken$prefix/$mandir/man1"
install_under "$broken"
uninstalls yes
files gone "$broken"
files there ""
uninstall_under "" # the record is the staged install's no more: nothing is removed
files there ""

step="an install whose record cannot be written"
mkdir "$build/install_record.cmake.new"
if DESTDIR=$work/unrecorded "$cmake" --install "$build" --config "$config" --prefix "$prefix" \
    >"$work/log" 2>&1; then
    echo "$step: the install did not fail"
    status=1
fi
if [ -e "$work/unrecorded" ]; then
    echo "$step: the install wrote $work/unrecorded, though it could not keep a record"
    status=1
fi
rmdir "$build/install_record.cmake.new"

step="a prefix with a ;"
touch "$work/a"
if DESTDIR='' "$cmake" --install "$build" --config "$config" --prefix "$work/a;b" \
    >"$work/log" 2>&1; then
    echo "$step: the install did not fail"
    status=1
fi
said "Nothing installed"
if [ -e "$work/a;b" ]; then
    echo "$step: the install wrote $work/a;b"
    status=1
fi
uninstall_under ""
if [ ! -f "$work/a" ]; then
    echo "$step: the uninstall removed $work/a, which no install wrote"
    status=1
fi

step="a component install after a staged one"
other=$work/other-prefix
install_under "$stage"
if ! "$cmake" --install "$build" --config "$config" --component Unspecified --prefix "$other" \
    >"$work/log" 2>&1; then
    cat "$work/log"
    echo "$step: the component install failed"
    status=1
fi
uninstalls yes
files gone "" "$other"
files there "$stage"
rm -rf "$stage"

step="a second uninstall, after a program put there by hand"
install_under ""
uninstalls yes
echo "by hand" >"$program"
uninstalls yes
if [ ! -f "$program" ]; then
    echo "$step: the second uninstall removed $program, put there by hand"
    status=1
fi
rm -f "$program"

step="the program changed since the install"
install_under ""
echo changed >"$program"
uninstalls no
said "$program"
if [ ! -f "$page" ] && [ -f "$program" ]; then :; else
    echo "$step: the page is not gone, or the changed program is"
    status=1
fi
rm -f "$program"

step="the program replaced by a directory"
install_under ""
rm "$program"
mkdir "$program"
uninstalls no
said "$program"
if [ -e "$page" ]; then
    echo "$step: the uninstall stopped before the page"
    status=1
fi
rmdir "$program"

step="the program's directory replaced by a link to another"
install_under ""
mkdir "$work/elsewhere"
cp "$program" "$work/elsewhere/minutes"
mv "$prefix/$bindir/other" "$work/other"
rm -r "${prefix:?}/$bindir"
ln -s "$work/elsewhere" "$prefix/$bindir"
uninstalls no
if [ ! -f "$work/elsewhere/minutes" ]; then
    echo "$step: the uninstall removed $work/elsewhere/minutes, through the link"
    status=1
fi
rm "$prefix/$bindir"
mkdir "$prefix/$bindir"
mv "$work/other" "$prefix/$bindir/other"

if [ ! -f "$prefix/$bindir/other" ]; then
    echo "the uninstall removed $prefix/$bindir/other, which no install wrote"
    status=1
fi
exit $status
