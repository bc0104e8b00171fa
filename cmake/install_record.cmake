# The record of what the last install from a build tree wrote, and the
# uninstall that removes it. The record is data, read and never run:
# sha256sum's lines, which `sha256sum -c` checks as well, between lines of
# its own that sha256sum skips as comments:
#
#   # DESTDIR=/real/stage                    (empty: no DESTDIR)
#   # prefix=/usr                            (made absolute as CMake does)
#   # file=bin/minutes                       (under the prefix, or absolute)
#   # file=share/man/man1/minutes.1
#   <64 hex digits>  /real/stage/usr/bin/minutes
#   <64 hex digits>  /real/stage/usr/share/man/man1/minutes.1
#   # whole: 2 files
#
# Before its first file an install writes the header, the lines before the
# first checksum, beside the record, as RECORD.unfinished, and after its
# last the rest there, each path the real one of a file it wrote, taken once
# the file is there; that then takes the record's place. Till then the
# record stays the last whole install's: the uninstall removes what that
# wrote, and then fails, naming the install that did not finish. A damaged
# record removes nothing: one that ends otherwise, is not a file of its own,
# is another user's, names other files than the program and the page, or
# whose paths are not those of its files under its DESTDIR and prefix, made
# real now, each once: the install's files, not the build tree's now, which
# a reconfigure may have moved. Installs and uninstalls of one build tree
# take turns, by a lock.
# Paths are made real by coreutils' realpath, as CMake would shorten a
# `link/..` by its text; the record is written by printf, and the uninstall
# asks cat, dd, mv, stat, sha256sum and rm, so that every reason given is
# the system's, in their words.
#
# From CMakeLists.txt: minutes_refuse_unpastable() before any check that
# compiles, minutes_install_record(begin FILE...) before the install's first
# rule, with the files that the rules install (under the prefix, or
# absolute), and minutes_install_record(end) after its last. The uninstall:
#   cmake -Dminutes_record_step=uninstall -Dminutes_record=RECORD -P install_record.cmake

# Characters that the record or CMake's lists cannot hold in a path, for a
# bracket expression.
set(minutes_unrecordable "][;\\\r\n")

# Refused before anything is written: what the record cannot hold, and
# ARGN, characters of which no path can be pasted into CMake's code.
function(minutes_refuse_unrecordable what value)
  string(JOIN "" pattern "[${minutes_unrecordable}" ${ARGN} "]")
  string(JOIN " " named "[ ] ; \\" ${ARGN})
  if(value MATCHES "${pattern}")
    message(FATAL_ERROR "Nothing installed: the ${what} \"${value}\" holds one of ${named} or a "
                        "line break, which the install cannot keep.")
  endif()
endfunction()

# run(OUT COMMAND...): OUT_ok is YES with OUT its output, or NO with OUT the
# system's reason, from the command's message. A function, whose arguments,
# unlike a macro's, are not read again as CMake code.
function(minutes_run out)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE output
                  ERROR_VARIABLE error ERROR_STRIP_TRAILING_WHITESPACE)
  # The last line's end alone, as a path may end in a space.
  string(REGEX REPLACE "\n$" "" output "${output}")
  set(${out}_ok NO PARENT_SCOPE)
  if(status STREQUAL "0")
    set(${out}_ok YES PARENT_SCOPE)
  else()
    string(REGEX REPLACE ".*: " "" output "${error}")
  endif()
  set(${out} "${output}" PARENT_SCOPE)
endfunction()

# The directories that CMake, or this module, pastes into cmake_install.cmake.
function(minutes_refuse_unpastable)
  foreach(dir IN ITEMS PREFIX BINDIR MANDIR)
    minutes_refuse_unrecordable("CMAKE_INSTALL_${dir}" "${CMAKE_INSTALL_${dir}}" "\"" "$")
  endforeach()
  # A # too, which CMake's generators refuse in a target's output there.
  minutes_refuse_unrecordable("build directory" "${PROJECT_BINARY_DIR}" "\"" "$" "#")
  minutes_refuse_unrecordable("source directory" "${PROJECT_SOURCE_DIR}" "\"" "$")
endfunction()

function(minutes_install_record step)
  # Made by the build tree's owner, so that any user may lock it.
  file(TOUCH "${PROJECT_BINARY_DIR}/install_record.sha256.lock")
  if(ARGN)
    install(CODE "set(minutes_files \"${ARGN}\")")
  endif()
  install(CODE "set(minutes_record_step ${step})
    set(minutes_record \"${PROJECT_BINARY_DIR}/install_record.sha256\")")
  install(SCRIPT "${CMAKE_CURRENT_FUNCTION_LIST_FILE}")
endfunction()

# Takes the build tree's lock for the rest of this cmake run. Opened for
# writing by dd first, for the reason where it cannot be: file(LOCK) gives
# none (touch would not do, as it may set an owner's file's times unwritable).
macro(minutes_lock)
  minutes_run(lockable dd if=/dev/null "of=${minutes_record}.lock" conv=notrunc status=none)
  if(NOT lockable_ok)
    set(done installed)
    if(minutes_record_step STREQUAL "uninstall")
      set(done removed)
    endif()
    message(FATAL_ERROR "Nothing ${done}: the lock ${minutes_record}.lock cannot be taken: "
                        "${lockable}.")
  endif()
  file(LOCK "${minutes_record}.lock" GUARD PROCESS TIMEOUT 0 RESULT_VARIABLE locked)
  if(NOT locked STREQUAL "0")
    message(STATUS "Waiting for another install or uninstall from this build tree")
    file(LOCK "${minutes_record}.lock" GUARD PROCESS)
  endif()
endmacro()

# places(OUT DESTDIR PREFIX FILES): OUT where an install with DESTDIR and
# PREFIX puts each of FILES, a list of paths under the prefix or absolute.
function(minutes_places out destdir prefix files)
  set(places)
  foreach(file IN LISTS files)
    if(NOT IS_ABSOLUTE "${file}")
      set(file "${prefix}/${file}")
    endif()
    list(APPEND places "${destdir}${file}")
  endforeach()
  set(${out} "${places}" PARENT_SCOPE)
endfunction()

function(minutes_record_install)
  set(destdir "$ENV{DESTDIR}")
  if(minutes_record_step STREQUAL "begin")
    minutes_refuse_unrecordable(prefix "${CMAKE_INSTALL_PREFIX}")
    minutes_refuse_unrecordable(DESTDIR "${destdir}")
  endif()
  if(NOT destdir STREQUAL "")
    minutes_run(destdir realpath -m -- "${destdir}")
  endif()
  # A relative prefix as CMake takes it: under the working directory as
  # CMake sees it, which may be reached through a link. An empty one is /,
  # whose last slash CMake takes off.
  set(prefix "${CMAKE_INSTALL_PREFIX}")
  if(NOT prefix STREQUAL "" AND NOT IS_ABSOLUTE "${prefix}")
    get_filename_component(here . ABSOLUTE)
    set(prefix "${here}/${prefix}")
  endif()
  minutes_places(places "${destdir}" "${prefix}" "${minutes_files}")
  if(minutes_record_step STREQUAL "begin")
    # Where a link on the way leads, which the record must hold; and no
    # directory where a file goes, which the install could not replace.
    foreach(place IN LISTS places)
      minutes_run(real realpath -m -- "${place}")
      minutes_refuse_unrecordable("real path of ${place}" "${real}")
      if(IS_DIRECTORY "${place}" AND NOT IS_SYMLINK "${place}")
        message(FATAL_ERROR "Nothing installed: ${place} is a directory, where the install "
                            "puts a file.")
      endif()
    endforeach()
    minutes_lock()
  endif()
  # Beside the record, which stays the last whole install's until this one
  # is whole too, and then takes its place whole: before the first file the
  # header, anew, and after the last the rest, added to it, so that the
  # header stays where the rest cannot be written.
  if(minutes_record_step STREQUAL "begin")
    set(record "# DESTDIR=${destdir}\n# prefix=${prefix}\n")
    foreach(file IN LISTS minutes_files)
      string(APPEND record "# file=${file}\n")
    endforeach()
  else()
    set(record)
    foreach(place IN LISTS places)
      minutes_run(real realpath -e -- "${place}")
      if(NOT real_ok OR real MATCHES "[${minutes_unrecordable}]")
        message(FATAL_ERROR "The install is not on record, which cannot hold the real path of "
                            "${place}: ${real}")
      endif()
      # What CMake leaves in place of a copy: a link to the build's file.
      minutes_run(kind stat -c %F -- "${place}")
      if(NOT kind MATCHES "^regular (empty )?file$")
        message(FATAL_ERROR "The install is not on record: ${place} is a ${kind}, not a copy "
                            "of the build's file. Remove it, and install again.")
      endif()
      file(SHA256 "${real}" sum)
      string(APPEND record "${sum}  ${real}\n")
    endforeach()
    list(LENGTH places count)
    string(APPEND record "# whole: ${count} files\n")
  endif()
  # By printf, which says why where it cannot write (file(WRITE) does not),
  # under a umask that leaves the record to the installing user alone,
  # whatever the caller's; SIGXFSZ, which CMake sets back for its children,
  # ignored, so that a write past the file-size limit fails with its reason.
  # The header goes into a file made anew, not through a link or into a
  # file of another mode that stands there.
  set(write "exec printf %s \"$1\" >>\"$2\"")
  if(minutes_record_step STREQUAL "begin")
    set(write "rm -f -- \"$2\" && set -C && exec printf %s \"$1\" >\"$2\"")
  endif()
  minutes_run(written sh -c "umask 022 && trap '' XFSZ && ${write}" sh "${record}"
              "${minutes_record}.unfinished")
  if(NOT written_ok AND minutes_record_step STREQUAL "begin")
    file(REMOVE "${minutes_record}.unfinished")
    message(FATAL_ERROR "Nothing installed: the record cannot be written to "
                        "${minutes_record}.unfinished: ${written}.")
  elseif(NOT written_ok)
    message(FATAL_ERROR "The install is not on record, which cannot be written to "
                        "${minutes_record}.unfinished: ${written}.")
  elseif(minutes_record_step STREQUAL "end")
    file(RENAME "${minutes_record}.unfinished" "${minutes_record}")
  else()
    # The directories that the install makes, made by install -d, which
    # makes them searchable by all whatever the umask, as a package's. Where
    # it cannot, the install's rule fails, saying why. CMake copies no file
    # where the one at its place has the build's file's time, or is a link
    # to it, so that the file there would not be the build's: what is not a
    # regular file at a place goes, and a regular file there is given the
    # time 0, which a build's file has not. Its contents stay till CMake
    # copies over them.
    foreach(place IN LISTS places)
      get_filename_component(dir "${place}" DIRECTORY)
      if(NOT IS_DIRECTORY "${dir}")
        execute_process(COMMAND install -d -- "${dir}" ERROR_QUIET)
      endif()
      minutes_run(kind stat -c %F -- "${place}")
      if(kind_ok AND kind MATCHES "^regular (empty )?file$")
        minutes_run(gone touch -m -d @0 -- "${place}")
      elseif(kind_ok)
        minutes_run(gone rm -f -- "${place}")
      endif()
      if(kind_ok AND NOT gone_ok)
        message(FATAL_ERROR "The install stopped: ${place} cannot be replaced: ${gone}.")
      endif()
    endforeach()
  endif()
endfunction()

# read(OUT WHAT FILE): OUT the text of FILE, or empty where there is none,
# and OUT_whole NO where that text is not all of FILE (cat's output, which
# the uninstall reads, loses a CR before a line's end, and NULs). Only a
# file of its own: a link may lead to another tree's record, and a FIFO or
# a device never ends. And only the uninstalling user's, as an install
# leaves it, which no one else can change; another's may have been put in
# its place by whoever may write the build tree. Asked of stat and cat, for
# the system's reason where it cannot be read, and not of EXISTS, false for
# a file that cannot be read.
function(minutes_read out what file)
  minutes_run(kind stat -c "%s %u %F" -- "${file}")
  set(${out} "" PARENT_SCOPE)
  if(NOT kind_ok AND kind MATCHES "^No such file or directory$")
    return()
  elseif(NOT kind_ok)
    message(FATAL_ERROR "Nothing removed: ${what} ${file} cannot be read: ${kind}.")
  elseif(NOT kind MATCHES "^([0-9]+) ([0-9]+) regular (empty )?file$")
    string(REGEX REPLACE "^[0-9]+ [0-9]+ " "" kind "${kind}")
    message(FATAL_ERROR "Nothing removed: ${what} ${file} is a ${kind}, not the file that the "
                        "install wrote.")
  endif()
  set(size "${CMAKE_MATCH_1}")
  set(owner "${CMAKE_MATCH_2}")
  minutes_run(uid id -u)
  if(NOT owner STREQUAL uid)
    message(FATAL_ERROR "Nothing removed: ${what} ${file} belongs to the user of id ${owner}, "
                        "not to the one who uninstalls, who alone may have written it.")
  endif()
  minutes_run(text cat -- "${file}")
  if(NOT text_ok)
    message(FATAL_ERROR "Nothing removed: ${what} ${file} cannot be read: ${text}.")
  endif()
  # The last newline, which the output loses, given back.
  string(APPEND text "\n")
  string(LENGTH "${text}" length)
  set(${out}_whole NO PARENT_SCOPE)
  if(length EQUAL size)
    set(${out}_whole YES PARENT_SCOPE)
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# header(OUT TEXT): OUT the header of a record's TEXT, or empty, with
# OUT_destdir, OUT_prefix, OUT_files (the list of its files) and OUT_words,
# which say the DESTDIR.
function(minutes_header out text)
  string(REGEX MATCH "^# DESTDIR=([^\n]*)\n# prefix=([^\n]*)\n(# file=[^\n]*\n)*" header
         "${text}")
  # Read before the if(), which could take an unset CMAKE_MATCH_1 as text.
  set(destdir "${CMAKE_MATCH_1}")
  set(words "with no DESTDIR")
  if(NOT destdir STREQUAL "")
    set(words "under DESTDIR=${destdir}")
  endif()
  set(${out} "${header}" PARENT_SCOPE)
  set(${out}_destdir "${destdir}" PARENT_SCOPE)
  set(${out}_prefix "${CMAKE_MATCH_2}" PARENT_SCOPE)
  set(${out}_words "${words}" PARENT_SCOPE)
  string(REGEX MATCHALL "# file=[^\n]*" files "${header}")
  list(TRANSFORM files REPLACE "^# file=" "")
  set(${out}_files "${files}" PARENT_SCOPE)
endfunction()

# put_back(RECORD): the record, moved aside to RECORD.retiring to try its
# retirement, put back, as the next uninstall does where one was stopped
# between the two moves and there is no record.
function(minutes_put_back record)
  minutes_run(back mv -T -- "${record}.retiring" "${record}")
  if(NOT back_ok AND NOT back STREQUAL "No such file or directory")
    message(FATAL_ERROR "Nothing removed: the record, moved to ${record}.retiring to try "
                        "its retirement, could not be put back: ${back}.")
  endif()
endfunction()

# Removes each file on record that is still what the install wrote, where it
# wrote it, and nothing else (no directory either). Each file left is named,
# with the reason, and the record then stays.
function(minutes_uninstall)
  set(record "${minutes_record}")
  # The system's reasons in one language, whatever the locale.
  set(ENV{LC_ALL} C)
  # Where a build tree was moved, its uninstall still names the old place.
  get_filename_component(tree "${record}" DIRECTORY)
  if(NOT EXISTS "${tree}/CMakeCache.txt")
    message(FATAL_ERROR "Nothing removed: the build tree ${tree}, which keeps the record of "
                        "its installs, is not there. Uninstall from the tree that installed, "
                        "where it was configured.")
  endif()
  minutes_lock()
  minutes_read(text "the record" "${record}")
  if(text STREQUAL "")
    minutes_put_back("${record}")
    minutes_read(text "the record" "${record}")
  endif()
  minutes_read(begun "the record" "${record}.unfinished")
  # An install that began after the last whole one, and wrote its header
  # alone: named, as what it wrote is not on record.
  set(unfinished)
  if(NOT begun STREQUAL "")
    minutes_header(began "${begun}")
    string(CONCAT unfinished " The last install from this build tree, ${began_words} and the "
           "prefix ${began_prefix}, did not finish, so what it wrote is not on record. Run that "
           "install again, and uninstall once it has finished.")
  endif()
  if(text STREQUAL "" AND NOT begun STREQUAL "")
    message(FATAL_ERROR "Nothing removed.${unfinished}")
  elseif(text STREQUAL "")
    message(NOTICE "Nothing to uninstall: no install from this build tree is on record.")
    return()
  endif()
  minutes_header(header "${text}")
  set(destdir "${header_destdir}")
  set(prefix "${header_prefix}")
  set(recorded "${header_words}")
  # The lines between the header and the mark, each a checksum and a path.
  string(LENGTH "${header}" start)
  string(SUBSTRING "${text}" ${start} -1 body)
  string(REGEX MATCHALL "[^\n]*\n" lines "${body}")
  list(POP_BACK lines mark)
  list(LENGTH lines count)
  string(REPEAT "[0-9a-f]" 64 sha256)
  list(FILTER lines INCLUDE REGEX "^${sha256}  /[^${minutes_unrecordable}]*\n$")
  list(LENGTH lines files)
  set(again "Remove what the last install wrote by hand, or install again, and then uninstall.")
  if(header STREQUAL "" OR NOT files EQUAL count OR NOT text_whole
     OR NOT mark STREQUAL "# whole: ${count} files\n")
    message(FATAL_ERROR "Nothing removed: the record ${record} is damaged. ${again}")
  endif()
  # Its files are the program and the page: an edited header names no
  # other file.
  set(program)
  set(page)
  list(LENGTH header_files named)
  if(named EQUAL 2)
    list(GET header_files 0 program)
    list(GET header_files 1 page)
  endif()
  if(NOT program MATCHES "(^|/)minutes$" OR NOT page MATCHES "(^|/)man1/minutes[.]1$")
    message(FATAL_ERROR "Nothing removed: the record ${record} is damaged: it names other "
                        "files than the program and the page, or none, as one of an older "
                        "version does. ${again}")
  endif()
  # Its paths are those of its files where an install with its DESTDIR and
  # prefix writes them, made real now, each once.
  set(named)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[0-9a-f]+  (.*)\n$" "\\1" path "${line}")
    list(APPEND named "${path}")
  endforeach()
  minutes_places(places "${destdir}" "${prefix}" "${header_files}")
  set(expected)
  foreach(place IN LISTS places)
    minutes_run(real realpath -m -- "${place}")
    list(APPEND expected "${real}")
  endforeach()
  list(SORT named)
  list(SORT expected)
  if(NOT named STREQUAL expected)
    list(JOIN named ", " named)
    list(JOIN expected ", " expected)
    message(FATAL_ERROR "Nothing removed: the record ${record} is damaged, or a link on the way to "
                        "its files has changed since the install. It names ${named}, where an "
                        "install ${recorded} and the prefix ${prefix} writes ${expected}. "
                        "${again}")
  endif()

  set(given "$ENV{DESTDIR}")
  if(NOT given STREQUAL "" AND NOT IS_ABSOLUTE "${given}")
    message(FATAL_ERROR "Nothing removed: DESTDIR=${given} is relative, and the uninstall runs "
                        "in the build tree. Uninstall without DESTDIR to remove what the last "
                        "install wrote, ${recorded}.")
  endif()
  if(NOT given STREQUAL "")
    minutes_run(given realpath -m -- "${given}")
    if(NOT given STREQUAL destdir)
      message(FATAL_ERROR "Nothing removed: the last install from this build tree was made "
                          "${recorded}, not under DESTDIR=${given}. Uninstall without DESTDIR "
                          "to remove what it wrote.")
    endif()
  endif()
  # Tried now, so that no file goes while the record that names it stays:
  # moved aside and back, as a sticky directory may let a user make a file
  # there but not remove another's.
  minutes_run(retirable mv -T -- "${record}" "${record}.retiring")
  if(NOT retirable_ok)
    message(FATAL_ERROR "Nothing removed: the record ${record} could not be retired "
                        "afterwards: ${retirable}.")
  endif()
  minutes_put_back("${record}")

  set(left)
  foreach(line IN LISTS lines)
    string(REGEX MATCH "^([0-9a-f]+)  (.*)\n$" line "${line}")
    set(sum "${CMAKE_MATCH_1}")
    set(path "${CMAKE_MATCH_2}")
    minutes_run(type stat -c %F -- "${path}")
    if(NOT type_ok AND type MATCHES "^(No such file or directory|Not a directory)$")
      message(STATUS "Not there: ${path}")
      continue()
    elseif(NOT type_ok)
      set(why "it cannot be examined: ${type}")
    elseif(NOT type MATCHES "^regular (empty )?file$")
      set(why "it is a ${type} now, not the file that the install wrote")
    else()
      minutes_run(now sha256sum -- "${path}")
      if(NOT now_ok)
        set(why "it cannot be read: ${now}")
      elseif(NOT now MATCHES "^${sum} ")
        set(why "it has changed since the install")
      else()
        minutes_run(removed rm -f -- "${path}")
        if(removed_ok)
          message(STATUS "Removed: ${path}")
          continue()
        endif()
        set(why "it cannot be removed: ${removed}")
      endif()
    endif()
    message(STATUS "Left: ${path}: ${why}")
    list(APPEND left "${path}")
  endforeach()

  if(left)
    list(JOIN left ", " named)
    message(FATAL_ERROR "Left in place: ${named}. The record stays, for an uninstall once they "
                        "are as the install wrote them.${unfinished}")
  endif()
  minutes_run(retired rm -f -- "${record}")
  if(NOT retired_ok)
    message(FATAL_ERROR "The record ${record} could not be retired: ${retired}.")
  elseif(NOT begun STREQUAL "")
    message(FATAL_ERROR "Removed what the whole install before it wrote.${unfinished}")
  endif()
endfunction()

# In scopes of their own, so that their names do not meet the install's.
if(minutes_record_step STREQUAL "uninstall")
  minutes_uninstall()
elseif(DEFINED minutes_record_step)
  minutes_record_install()
endif()
