#!/bin/sh
# Configures, builds and installs the project in a tree and a prefix of its
# own, runs a short dialogue with the installed program and checks that the
# installed page carries the version; then runs, case by case, the
# sequences of installs, changes by hand and uninstalls that could fool the
# uninstall, and prints each uninstall's words and exit status. Its own tree
# leaves the install manifest of the build under test as it was; the
# caller's DESTDIR is not followed, so that nothing lands outside the work
# directory, which is made in $TMPDIR and removed at the end. What it starts
# writes no file over 1 GiB (ulimit -f counts in blocks of 512 or 1024
# bytes, by shell), so a broken build cannot fill the disk.
# DEADLINE is the seconds that the dialogue, or an uninstall, may take
# before it is stopped; STATIC_MUSL, STATIC and I386 (ON or OFF) build the
# program as the build under test does.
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
trap 'chmod -R u+rwx "$work"; rm -rf "$work"' EXIT
# The real path, which the uninstall names, though $TMPDIR be reached through a link.
work=$(cd "$work" && pwd -P)
build=$work/build prefix=$work/prefix stage=$work/stage
program=$prefix/$bindir/minutes page=$prefix/$mandir/man1/minutes.1
record=$build/install_record.sha256
# Where each step keeps what its command said.
log=$work/log
# There once a command has been stopped at the deadline.
stopped=$work/stopped
exec 3>&1
status=0

# The steps of which each case is made. Each says what went wrong and sets
# status to 1; a failing step shows what the command said.

# bounded COMMAND...: COMMAND, stopped at the deadline. One that hangs ends
# the test, named on the test's own output (3), however the step sends
# COMMAND's: the cases after it would likely hang as well. In a subshell,
# the test ends at the next case.
bounded() {
    timeout -s KILL "$deadline" "$@"
    code=$?
    if [ "$code" -eq 137 ]; then
        echo "${step:-the set-up}: $* did not end within $deadline s, and was stopped" >&3
        : >"$stopped"
        exit 1
    fi
    return "$code"
}

# sequence NAME: the case that the following steps make.
sequence() {
    if [ -e "$stopped" ]; then
        exit 1
    fi
    step=$1
    printf '\n== %s\n' "$step"
}
# configures WANT BUILD ARG...: configuring a tree in BUILD with the build
# under test's settings succeeds (yes) or fails (no).
configures() {
    want=$1 tree=$2
    shift 2
    if bounded "$cmake" -S "$source" -B "$tree" -G "$generator" -DBUILD_TESTING=OFF \
        -DCMAKE_BUILD_TYPE="$config" -DCMAKE_CXX_COMPILER="$cxx" \
        -DMINUTES_STATIC_MUSL="$static_musl" -DMINUTES_STATIC="$static" -DMINUTES_I386="$i386" \
        "$@" >"$log" 2>&1; then
        got=yes
    else
        got=no
    fi
    outcome configure
}
# installs WANT [DESTDIR [PREFIX [DIRECTORY]]]: the install, with DESTDIR
# (none when empty) and PREFIX ($prefix when empty), run from DIRECTORY
# ($work), succeeds or fails.
installs() {
    want=$1
    if (cd "${4:-$work}" && bounded env DESTDIR="${2:-}" "$cmake" --install "$build" \
        --config "$config" --prefix "${3:-$prefix}") >"$log" 2>&1; then
        got=yes
    else
        got=no
    fi
    outcome "install${2:+ with DESTDIR=$2}"
    if [ "$got" = no ]; then
        echo "install${2:+ with DESTDIR=$2}${3:+ and prefix $3}: refused"
        sed 's/^/    /' "$log"
    fi
}
# uninstalls WANT [DESTDIR [AS]]: the uninstall, with DESTDIR and run as AS
# (limited: without the powers of root), succeeds or fails. Its words and
# status are shown.
uninstalls() {
    want=$1
    if bounded env DESTDIR="${2:-}" ${3:+$limited} "$cmake" --build "$build" \
        --config "$config" --target uninstall >"$log" 2>&1; then
        got=yes code=0
    else
        got=no code=$?
    fi
    echo "uninstall${2:+ with DESTDIR=$2}${3:+ as $3}: exit status $code"
    sed 's/^/    /' "$log"
    if [ "$got" != "$want" ]; then
        echo "$step: the uninstall $([ "$want" = yes ] && echo failed || echo did not fail)"
        status=1
    fi
}
# dist WANT TREE: making the source tarball in the build tree TREE
# succeeds or fails.
dist() {
    want=$1
    if bounded "$cmake" --build "$2" --config "$config" --target dist >"$log" 2>&1; then
        got=yes
    else
        got=no
    fi
    outcome "dist"
}
# outcome WHAT: the command that the step ran came out as the step wanted.
outcome() {
    if [ "$got" != "$want" ]; then
        cat "$log"
        echo "$step: the $1 $([ "$want" = yes ] && echo failed || echo did not fail)"
        status=1
    fi
}
# removed PATH...: each is not there, removed or never written.
removed() {
    for path in "$@"; do
        if [ -e "$path" ] || [ -L "$path" ]; then
            echo "$step: $path is still there"
            status=1
        fi
    done
}
# there PATH...: each is there.
there() {
    for path in "$@"; do
        if [ ! -e "$path" ]; then
            echo "$step: $path is gone"
            status=1
        fi
    done
}
# left PATH [WHY]: PATH is there, and the last command named it as left,
# for WHY when given.
left() {
    there "$1"
    said "Left: $1${2:+: $2}"
}
# said TEXT: the last command's log says TEXT, however CMake folded its lines.
said() {
    if ! tr '\n' ' ' <"$log" | tr -s ' ' | grep -qF -- "$1"; then
        cat "$log"
        echo "$step: the log does not say \"$1\""
        status=1
    fi
}

configures yes "$build" -DCMAKE_INSTALL_BINDIR="$bindir" -DCMAKE_INSTALL_MANDIR="$mandir"
if [ "$status" -ne 0 ] || ! bounded "$cmake" --build "$build" --config "$config" >"$log" 2>&1; then
    cat "$log"
    echo "the build failed"
    exit 1
fi
sequence "an uninstall before any install"
uninstalls yes
said "Nothing to uninstall"

sequence "an install, and the installed program"
installs yes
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
printf '135\n0\n' | bounded "$program" >"$work/actual"
if [ $? -ne 0 ] || ! cmp "$work/expected" "$work/actual"; then
    echo "the installed $program did not run the dialogue"
    status=1
fi
# No uninstall may remove it, as no install wrote it.
other=$prefix/$bindir/other
touch "$other"

# Root, whom permissions do not stop, runs as a user would where a case
# needs it: without the powers to override them.
limited=
if [ "$(id -u)" -eq 0 ]; then
    limited="setpriv --bounding-set=-dac_override,-dac_read_search,-fowner"
fi
# The system's words for a permission refused, taken from a refusal.
mkdir "$work/closed" && chmod 0 "$work/closed"
denied=$(LC_ALL=C $limited ls "$work/closed" 2>&1 | sed 's/.*: //')
if [ -z "$denied" ] || LC_ALL=C $limited ls "$work/closed" >/dev/null 2>&1; then
    echo "permissions do not stop this user: the cases that need them are left out"
    limited=unlimited
fi

sequence "a staged install, then a plain uninstall"
installs yes "$stage"
uninstalls yes
removed "$stage$program" "$stage$page"
there "$program" "$page"

sequence "an uninstall with a DESTDIR that no install used"
installs yes "$stage"
uninstalls no "$work/elsewhere"
said "under DESTDIR=$stage, not under DESTDIR=$work/elsewhere"
there "$stage$program" "$stage$page" "$program" "$page"

sequence "an uninstall with the DESTDIR of the install"
uninstalls yes "$stage"
removed "$stage$program" "$stage$page"
there "$program" "$page"

sequence "a plain install, then a plain uninstall"
installs yes
uninstalls yes
removed "$program" "$page"

sequence "a relative DESTDIR, from another directory than the build tree"
mkdir -p "$work/top" "$build/relative$prefix/$bindir"
# What happens to stand where the DESTDIR would be, taken from the build tree.
echo decoy >"$build/relative$program"
installs yes relative "" "$work/top"
there "$work/top/relative$program" "$work/top/relative$page"
# Given to the uninstall, which runs in the build tree, it would mean another place.
uninstalls no relative
said "is relative"
there "$work/top/relative$program"
uninstalls yes
removed "$work/top/relative$program" "$work/top/relative$page"
there "$build/relative$program"

# A directory reached through a link: its .. is the parent of where the link leads.
mkdir -p "$work/real/here" "$work/through"
ln -s ../real/here "$work/through/link"
sequence "DESTDIR=../stage from a directory reached through a link"
installs yes ../stage "" "$work/through/link"
there "$work/real/stage$program"
uninstalls yes
removed "$work/real/stage$program" "$work/real/stage$page"

sequence "DESTDIR=../stage from a directory reached through a link, with an earlier staging where the link is"
installs yes "$work/through/stage"
installs yes ../stage "" "$work/through/link"
uninstalls yes
removed "$work/real/stage$program" "$work/real/stage$page"
there "$work/through/stage$program" "$work/through/stage$page"

sequence "a relative prefix, from a directory reached through a link"
installs yes "" ../relative "$work/through/link"
there "$work/real/relative/$bindir/minutes"
uninstalls yes
removed "$work/real/relative/$bindir/minutes" "$work/real/relative/$mandir/man1/minutes.1"

sequence "a prefix that goes through a link and then .."
installs yes "" "$work/through/link/../linked"
there "$work/real/linked/$bindir/minutes"
uninstalls yes
removed "$work/real/linked/$bindir/minutes" "$work/real/linked/$mandir/man1/minutes.1"

sequence "an install that fails part way"
installs yes
broken=$work/broken
mkdir -p "$broken$prefix/$mandir"
touch "$broken$prefix/$mandir/man1"
installs no "$broken"
# The whole install before it is still on record, and goes.
uninstalls no
said "did not finish"
removed "$program" "$page"
there "$broken$program"
uninstalls no "$broken"
said "did not finish"
# Once the install has been made whole, its uninstall removes what it wrote.
rm "$broken$prefix/$mandir/man1"
installs yes "$broken"
uninstalls yes
removed "$broken$program" "$broken$page"
uninstalls yes # the record is the staged install's no more: nothing is removed
said "Nothing to uninstall"

sequence "an install whose record cannot be written"
mkdir "$record.unfinished"
installs no "$work/unrecorded"
removed "$work/unrecorded"
rmdir "$record.unfinished"

# A write that fails once the file is open, as on a full file system; the
# system's words for it.
# With SIGXFSZ ignored, a write past the file-size limit fails, as one on a
# full disk does: the words of the install go to the log through a pipe,
# which the limit leaves alone.
toolarge=$( (trap '' XFSZ && ulimit -f 0 && env printf x >"$work/toolarge") 2>&1 | sed 's/.*: //')
rm -f "$work/toolarge"
sequence "a reinstall whose record cannot be written whole"
installs yes
(trap '' XFSZ && ulimit -f 0 && cd "$work" &&
    bounded "$cmake" --install "$build" --config "$config" --prefix "$prefix" 2>&1
    echo "exit status $?") | cat >"$log"
if grep -q '^exit status 0$' "$log"; then
    cat "$log"
    echo "$step: the install did not fail"
    status=1
fi
said "Nothing installed: the record cannot be written"
said "$toolarge"
# The install before it stays on record, and goes.
uninstalls yes
removed "$program" "$page" "$record.unfinished"

for mask in 000 077; do
    sequence "an install under umask $mask"
    (umask "$mask" && installs yes "" "$work/umask$mask"; exit "$status") || status=1
    # As a package's, whatever the umask: readable by all, directories
    # searchable by all, and writable by none but the installing user.
    wrong=$(find "$work/umask$mask" "$record" \( ! -perm -a+r -o -type d ! -perm -a+x \
        -o -perm /go+w \) -printf '%M %p\n')
    if [ -n "$wrong" ]; then
        printf '%s: not as a package would have them:\n%s\n' "$step" "$wrong"
        status=1
    fi
    uninstalls yes
    removed "$work/umask$mask/$bindir/minutes" "$work/umask$mask/$mandir/man1/minutes.1"
done

# Each would end a list item, split one, or end a line of the record.
for odd in 'a;b' 'x[y' 'close]]' 'eq]=]x' 'back\slash' 'line
break'; do
    sequence "a prefix or a DESTDIR that holds what the record cannot: $odd"
    installs no "" "$work/$odd"
    said "Nothing installed"
    removed "$work/$odd"
    installs no "$work/$odd"
    said "Nothing installed"
    removed "$work/$odd"
done
sequence "a prefix through a link to a directory that the record cannot hold"
mkdir "$work/odd[dir"
ln -s "odd[dir" "$work/odd-link"
installs no "" "$work/odd-link/pre"
said "Nothing installed"
removed "$work/odd[dir/pre"

sequence "a DESTDIR that ends in ]=="
installs no "$stage]=="
said "Nothing installed"
removed "$stage]=="

sequence "a DESTDIR that ends in a space"
installs yes "$stage "
uninstalls yes "$stage "
removed "$stage $program" "$stage $page"

sequence "a directory set at configure time that the record cannot hold"
configures no "$work/injected" -DCMAKE_INSTALL_BINDIR="y[[x]==])
message(WARNING INJECTED)
#/../bin"
said "CMAKE_INSTALL_BINDIR"
removed "$work/injected/cmake_install.cmake"

# Each would be CMake's code again, were it pasted into CMake's code.
for odd in 'CMAKE_INSTALL_MANDIR=my "man" pages' 'CMAKE_INSTALL_BINDIR=b$ENV{HOME}' \
    "CMAKE_INSTALL_PREFIX=$work/d\${X}"; do
    sequence "a directory set at configure time that CMake's install code cannot hold: $odd"
    configures no "$work/pasted-${odd%%=*}" -D"$odd"
    said "${odd%%=*}"
    removed "$work/pasted-${odd%%=*}/cmake_install.cmake"
done

# One would be CMake's code again, the other is refused by CMake's generators.
for odd in 'b${X}' 'b#x'; do
    sequence "a build tree that CMake cannot hold: $odd"
    configures no "$work/$odd"
    said "the build directory"
    removed "$work/$odd/cmake_install.cmake"
done

# Held as they are, as CMake reads neither as its code.
for odd in 'd${X}' 'h$ENV{HOME}' 'q"uote'; do
    sequence "a prefix and a DESTDIR that look like CMake's code: $odd"
    installs yes "" "$work/$odd/pre"
    there "$work/$odd/pre/$bindir/minutes"
    uninstalls yes
    removed "$work/$odd/pre/$bindir/minutes" "$work/$odd/pre/$mandir/man1/minutes.1"
    installs yes "$work/$odd"
    uninstalls yes "$work/$odd"
    removed "$work/$odd$program" "$work/$odd$page"
done

sequence "a component install after a staged one"
installs yes "$stage"
if ! bounded "$cmake" --install "$build" --config "$config" --component Unspecified \
    --prefix "$work/other-prefix" >"$log" 2>&1; then
    cat "$log"
    echo "$step: the component install failed"
    status=1
fi
uninstalls yes
removed "$work/other-prefix/$bindir/minutes" "$work/other-prefix/$mandir/man1/minutes.1"
there "$stage$program" "$stage$page"
rm -rf "$stage"

sequence "an uninstall after a reconfigure that moves the page"
installs yes
configures yes "$build" -DCMAKE_INSTALL_MANDIR=man
uninstalls yes
removed "$program" "$page"
configures yes "$build" -DCMAKE_INSTALL_MANDIR="$mandir"

sequence "a second uninstall, after a program put there by hand"
installs yes
uninstalls yes
echo "by hand" >"$program"
uninstalls yes
there "$program"
rm "$program"

sequence "the program changed since the install"
installs yes
echo changed >"$program"
uninstalls no
left "$program" "it has changed since the install"
removed "$page"
rm "$program"

sequence "the program replaced by a directory"
installs yes
rm "$program"
mkdir "$program"
uninstalls no
left "$program" "it is a directory now"
removed "$page"
rmdir "$program"

sequence "the program replaced by a FIFO"
installs yes
rm "$program"
mkfifo "$program"
uninstalls no
left "$program" "it is a fifo now"
removed "$page"
rm "$program"

# What CMake takes for up to date, and would leave in place.
built=$build/minutes
[ -f "$built" ] || built=$build/$config/minutes
sequence "a link to the build's own program at the program's place"
ln -s "$built" "$program"
installs yes
if [ -L "$program" ] || ! cmp -s "$program" "$built"; then
    echo "$step: the install left the link at $program"
    status=1
fi
uninstalls yes
removed "$program" "$page"
there "$built"

sequence "an install that makes links to the build's files"
export CMAKE_INSTALL_MODE=ABS_SYMLINK
installs no
unset CMAKE_INSTALL_MODE
said "$program is a symbolic link, not a copy of the build's file"
uninstalls no
there "$built"
installs yes
uninstalls yes
there "$built"

sequence "another file at the program's place, with the build's time"
installs yes
echo other >"$work/same-time"
touch -r "$program" "$work/same-time"
mv "$work/same-time" "$program"
installs yes
if ! cmp -s "$program" "$built"; then
    echo "$step: the install left another file at $program"
    status=1
fi
uninstalls yes
removed "$program" "$page"

sequence "a reinstall under --strip, of a build within the second of the last"
installs yes
# Stripped in place, which CMake does only to what it copied.
touch -r "$program" "$built"
(cd "$work" && bounded "$cmake" --install "$build" --config "$config" --prefix "$prefix" --strip) \
    >"$log" 2>&1 || { cat "$log"; echo "$step: the install failed"; status=1; }
if grep -q "Up-to-date: $program" "$log"; then
    echo "$step: the install took the program at $program for up to date"
    status=1
fi
uninstalls yes
removed "$program" "$page"

sequence "a prefix of / under a DESTDIR, from a directory of its own"
# CMake takes the last slash off, which leaves an empty prefix, not one
# under the working directory.
mkdir -p "$work/cwd" "$stage$work/cwd/$bindir"
echo other >"$stage$work/cwd/$bindir/minutes"
installs yes "$stage" / "$work/cwd"
there "$stage/$bindir/minutes" "$stage$work/cwd/$bindir/minutes"
uninstalls yes "$stage"
removed "$stage/$bindir/minutes" "$stage/$mandir/man1/minutes.1"
rm -r "$stage$work/cwd"

sequence "a directory at the page's place"
installs yes
rm "$page" && mkdir "$page"
installs no
said "Nothing installed: $page is a directory"
# What the install before it wrote stays, and its record.
there "$program"
rmdir "$page"
uninstalls yes
removed "$program" "$page"

sequence "an unfinished record of another mode, and one that is a link"
(umask 000 && : >"$record.unfinished")
installs yes
if [ -n "$(find "$record" -perm /go+w)" ]; then
    echo "$step: the record is writable by others: $(ls -l "$record")"
    status=1
fi
echo kept >"$work/kept"
ln -s "$work/kept" "$record.unfinished"
installs yes
if [ "$(cat "$work/kept")" != kept ]; then
    echo "$step: the install wrote through the link at $record.unfinished"
    status=1
fi
uninstalls yes
removed "$program" "$page"

sequence "a record that names another file, with its checksum"
installs yes
echo precious >"$work/precious"
sed -e "3s|=.*|=$work/precious|" \
    -e "5s|.*|$(sha256sum "$work/precious" | sed 's/[|&]/\\&/g')|" "$record" >"$work/forged"
cat "$work/forged" >"$record"
uninstalls no
said "is damaged"
there "$work/precious" "$program" "$page"
installs yes
uninstalls yes

sequence "an uninstall from a build tree that was moved"
installs yes
mv "$build" "$work/moved"
kept_build=$build
build=$work/moved
uninstalls no
build=$kept_build
said "the build tree $build, which keeps the record of its installs, is not there"
there "$program" "$page"
rm -rf "$build"
mv "$work/moved" "$build"
uninstalls yes
removed "$program" "$page"

sequence "an install directory reached through a link to a path with a ["
bin=$(dirname "$program")
mv "$bin" "$work/bin-kept" && mkdir "$work/odd[bin" && ln -s "$work/odd[bin" "$bin"
installs no
said "the real path of $program"
removed "$work/odd[bin/minutes" "$page"
rm "$bin" && rmdir "$work/odd[bin" && mv "$work/bin-kept" "$bin"
uninstalls yes
said "Nothing to uninstall"

if command -v perl >/dev/null 2>&1; then
    sequence "the program replaced by a socket"
    installs yes
    rm "$program"
    bounded perl -MIO::Socket::UNIX -e 'IO::Socket::UNIX->new(Local => $ARGV[0], Listen => 1) or die "$!\n"' \
        "$program"
    uninstalls no
    left "$program" "it is a socket now"
    removed "$page"
    rm "$program"
else
    echo "perl is not installed: the case of a socket is left out"
fi

sequence "the program's directory replaced by a link to another"
installs yes
mkdir "$work/elsewhere"
cp "$program" "$work/elsewhere/minutes"
mv "$other" "$work/other"
rm -r "${prefix:?}/$bindir"
ln -s "$work/elsewhere" "$prefix/$bindir"
uninstalls no
said "is damaged, or a link on the way to its files has changed since"
said "where an install with no DESTDIR and the prefix $prefix writes $work/elsewhere/minutes, $page"
there "$program" "$page" "$work/elsewhere/minutes"
rm "$prefix/$bindir"
mkdir "$prefix/$bindir"
mv "$work/other" "$other"

# Each a case where the uninstall, run as a user, cannot search the
# program's directory, read or remove the program, or read the record,
# after a change by hand that the case makes and then undoes.
if [ "$limited" != unlimited ]; then
    for what in search read remove record; do
        case $what in
        search) sequence "the program in a directory that the uninstall cannot search" ;;
        record) sequence "a record that the uninstall cannot read" ;;
        *) sequence "a program that the uninstall cannot $what" ;;
        esac
        installs yes
        case $what in
        search) chmod 0 "$prefix/$bindir" && why="it cannot be examined" ;;
        read) chmod 0 "$program" && why="it cannot be read" ;;
        remove) chmod a-w "$prefix/$bindir" && why="it cannot be removed" ;;
        record) chmod 0 "$record" ;;
        esac
        uninstalls no "" limited
        chmod u+rwx "$prefix/$bindir" "$program" && chmod 644 "$record"
        if [ "$what" = record ]; then
            said "$denied"
            there "$program" "$page" "$record"
        else
            left "$program" "$why: $denied"
            removed "$page"
            there "$record"
        fi
        uninstalls yes
        removed "$program" "$page"
    done

    sequence "a build tree whose lock cannot be taken"
    installs yes
    chmod a-w "$build" "$record.lock"
    uninstalls no "" limited
    chmod u+w "$build" "$record.lock"
    said "Nothing removed: the lock $record.lock cannot be taken: $denied"
    there "$program" "$page" "$record"
    uninstalls yes
    removed "$program" "$page"

    sequence "a record that cannot be retired"
    installs yes
    chmod a-w "$build"
    uninstalls no "" limited
    chmod u+w "$build"
    said "could not be retired afterwards: $denied"
    there "$program" "$page" "$record"
    uninstalls yes
    removed "$program" "$page"

    # A record of another's, in a sticky build directory of theirs that is
    # open to all: a user who may write the tree could have put it there.
    if [ "$(id -u)" -eq 0 ]; then
        sequence "a record of another's in a sticky directory"
        installs yes
        # Readable by all, whatever the umask made it: what stops the user
        # here is the directory alone.
        chown 65534 "$build" "$record" && chmod 1777 "$build" && chmod 644 "$record"
        uninstalls no "" limited
        chown 0 "$build" "$record" && chmod 755 "$build"
        said "belongs to the user of id 65534, not to the one who uninstalls"
        there "$program" "$page" "$record"
        uninstalls yes
        removed "$program" "$page"
    fi
fi

# Each in place of the record: a link to a copy of it, a link that leads
# nowhere, a FIFO and a link to a device, which never ends.
for kind in link dangling fifo device; do
    sequence "a record replaced by a $kind"
    installs yes
    mv "$record" "$work/record-kept"
    case $kind in
    link) cp "$work/record-kept" "$work/record-copy" && ln -s "$work/record-copy" "$record" ;;
    dangling) ln -s "$work/nowhere" "$record" ;;
    fifo) mkfifo "$record" ;;
    device) ln -s /dev/zero "$record" ;;
    esac
    uninstalls no
    said "Nothing removed: the record $record is a"
    there "$program" "$page"
    rm "$record" && mv "$work/record-kept" "$record"
    uninstalls yes
    removed "$program" "$page"
done

sequence "an uninstall after one stopped between its two moves of the record"
installs yes
# What the stopped one leaves: the record moved aside.
mv "$record" "$record.retiring"
uninstalls yes
removed "$program" "$page" "$record" "$record.retiring"

# sed's edits, each of which damages the record in its own way: a line
# lost, changed, added or repeated; line ends, a NUL or a space added; the
# header's DESTDIR changed, or a file of its list lost; a path changed to a
# file of the same sum.
for edit in '$d' '5d' 's/  / /' 's/[0-9]* files/9 files/' '1d' 's/$/\r/' '5s|$|\x00/x|' \
    '5s/$/ /' "1s|=.*|=$stage|" '3d' "s|$program|$work/same|" '5p; s/[0-9]* files/3 files/' \
    "\$i $(sha256sum "$other")
s/[0-9]* files/3 files/"; do
    sequence "a record damaged by sed '$edit'"
    installs yes
    cp "$program" "$work/same"
    sed "$edit" "$record" >"$work/damaged" && cat "$work/damaged" >"$record"
    uninstalls no
    said "is damaged"
    there "$program" "$page" "$work/same" "$other"
    installs yes
    uninstalls yes
done

sequence "an install while another holds the build tree's lock"
installs yes "$stage"
cp "$record" "$work/record-before"
# The other install, in the part where it holds the lock: until told to go on.
cat >"$work/holder.cmake" <<EOF
file(LOCK "$record.lock" GUARD PROCESS)
file(WRITE "$work/held" "")
execute_process(COMMAND sh -c "until [ -e '$work/go' ]; do sleep 0.1; done")
EOF
timeout -s KILL "$deadline" "$cmake" -P "$work/holder.cmake" &
holder=$!
until [ -e "$work/held" ] || ! kill -0 "$holder" 2>/dev/null; do sleep 0.1; done
(DESTDIR="" timeout -s KILL "$deadline" "$cmake" --install "$build" --config "$config" \
    --prefix "$prefix" >"$work/waiting" 2>&1) &
waiting=$!
until grep -q "Waiting for another install" "$work/waiting" || ! kill -0 "$waiting" 2>/dev/null; do
    sleep 0.1
done
cp "$work/waiting" "$log"
said "Waiting for another install or uninstall from this build tree"
if ! cmp -s "$record" "$work/record-before"; then
    echo "$step: the waiting install changed the record"
    status=1
fi
removed "$program" "$page"
touch "$work/go"
wait "$holder"
if ! wait "$waiting"; then
    cat "$work/waiting"
    echo "$step: the install that waited failed"
    status=1
fi
uninstalls yes
removed "$program" "$page"
there "$stage$program" "$stage$page"
rm -rf "$stage"

sequence "two installs at once"
(log=$work/log-staged; installs yes "$stage"; exit "$status") &
staged=$!
installs yes
wait "$staged" || status=1
uninstalls yes
# The record is the one whole install that came last, whichever it was.
if [ -e "$program" ]; then
    there "$page"
    removed "$stage$program" "$stage$page"
else
    removed "$page"
    there "$stage$program" "$stage$page"
fi

if command -v git >/dev/null 2>&1; then
    sequence "a source tarball made in a repository that holds the tree but is not its clone"
    mkdir -p "$work/outer/tree"
    cp -R "$source/CMakeLists.txt" "$source/01" "$source/minutes.1.in" "$source/cmake" \
        "$work/outer/tree"
    bounded git init -q "$work/outer"
    bounded git -C "$work/outer" add tree/01
    bounded git -C "$work/outer" -c user.name=test -c user.email=test@localhost \
        -c commit.gpgSign=false -c core.hooksPath=/dev/null commit -qm "01 alone"
    configures yes "$work/outer-build" -S "$work/outer/tree"
    dist no "$work/outer-build"
    said "No tarball made"
    removed "$work/outer-build/minutes-$version.tar.gz"
else
    echo "git is not installed: the case of a source tarball is left out"
fi

if [ ! -f "$other" ]; then
    echo "an uninstall removed $other, which no install wrote"
    status=1
fi
if [ -e "$stopped" ]; then
    exit 1
fi
exit $status
