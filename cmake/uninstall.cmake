# Removes what the last install from this build tree wrote, as its record
# (cmake/install_record.cmake) lists it: each file, under the DESTDIR that the
# install was made under, where it is still what the install wrote and in the
# directory that it was written into, and nothing else, no directories
# either. A file changed since, replaced, or reached through a link to
# another directory is left, and so is one that cannot be removed; each is
# named, and the uninstall then fails. Once nothing is left that it could
# not remove, the record is retired, so that a second uninstall removes
# nothing. A DESTDIR given here must be the recorded one.
# Usage: cmake -DRECORD=BUILD/install_record.cmake -P uninstall.cmake
if(NOT EXISTS "${RECORD}")
  message(NOTICE "Nothing to uninstall: no install from this build tree is on record.")
  return()
endif()
include("${RECORD}")
set(destdir "${minutes_installed_destdir}")
if(destdir STREQUAL "")
  set(recorded "with no DESTDIR")
else()
  set(recorded "under DESTDIR=${destdir}")
endif()
if(NOT minutes_installed_finished)
  message(FATAL_ERROR "Nothing removed: the last install from this build tree, ${recorded} "
                      "and the prefix ${minutes_installed_prefix}, did not finish, so what it "
                      "wrote is not on record. Run that install again, and uninstall once it "
                      "has finished.")
endif()
set(given "$ENV{DESTDIR}")
if(NOT given STREQUAL "" AND NOT IS_ABSOLUTE "${given}")
  message(FATAL_ERROR "Nothing removed: DESTDIR=${given} is relative, and the uninstall runs in "
                      "the build tree. Uninstall without DESTDIR to remove what the last install "
                      "wrote, ${recorded}.")
endif()
if(NOT given STREQUAL "")
  get_filename_component(given "${given}" ABSOLUTE)
endif()
if(NOT given STREQUAL "" AND NOT given STREQUAL destdir)
  message(FATAL_ERROR "Nothing removed: the last install from this build tree was made "
                      "${recorded}, not under DESTDIR=${given}. Uninstall without DESTDIR "
                      "to remove what it wrote.")
endif()

set(left)
set(failed NO)
foreach(i RANGE 1 ${minutes_installed_count})
  set(path "${destdir}${minutes_installed_file_${i}}")
  get_filename_component(directory "${path}" DIRECTORY)
  if(NOT EXISTS "${path}" AND NOT IS_SYMLINK "${path}")
    message(STATUS "Not there: ${path}")
    continue()
  endif()
  file(REAL_PATH "${directory}" real)
  if(NOT real STREQUAL minutes_installed_directory_${i})
    set(why "its directory is now ${real}, not ${minutes_installed_directory_${i}}")
  elseif(IS_SYMLINK "${path}" OR IS_DIRECTORY "${path}")
    set(why "it is no longer the file that the install wrote")
  else()
    file(SHA256 "${path}" sum)
    if(sum STREQUAL minutes_installed_sha256_${i})
      message(STATUS "Removing: ${path}")
      file(REMOVE "${path}")
      if(NOT EXISTS "${path}")
        continue()
      endif()
      set(why "it could not be removed")
      set(failed YES)
    else()
      set(why "it has changed since the install")
    endif()
  endif()
  message(STATUS "Left: ${path}: ${why}")
  list(APPEND left "${path}")
endforeach()

if(NOT failed)
  file(REMOVE "${RECORD}")
endif()
if(left)
  list(JOIN left ", " named)
  message(FATAL_ERROR "Left in place: ${named}.")
endif()
