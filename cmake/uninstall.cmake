# Removes what the last install from this build tree wrote, where it wrote it:
# the files that its manifest lists, under the DESTDIR that the install
# recorded. A DESTDIR given here that is not that one is refused, and nothing
# is removed. Files only, nothing that the manifest does not name, and no
# directories.
# Usage: cmake -DMANIFEST=BUILD/install_manifest.txt
#              -DDESTDIR_RECORD=BUILD/install_destdir.txt -P uninstall.cmake
if(NOT EXISTS "${MANIFEST}")
  message(NOTICE "Nothing to uninstall: there is no ${MANIFEST} yet; cmake --install writes it.")
  return()
endif()
# A manifest from before installs recorded their DESTDIR: the one given is taken.
set(destdir "$ENV{DESTDIR}")
if(EXISTS "${DESTDIR_RECORD}")
  file(READ "${DESTDIR_RECORD}" destdir)
endif()
if(NOT "$ENV{DESTDIR}" STREQUAL "" AND NOT "$ENV{DESTDIR}" STREQUAL "${destdir}")
  if(destdir STREQUAL "")
    set(recorded "with no DESTDIR")
  else()
    set(recorded "under DESTDIR=${destdir}")
  endif()
  message(FATAL_ERROR "Nothing removed: the last install from this build tree was made "
                      "${recorded}, not under DESTDIR=$ENV{DESTDIR}. Uninstall without DESTDIR "
                      "to remove what it wrote.")
endif()
file(STRINGS "${MANIFEST}" files)
foreach(file IN LISTS files)
  set(path "${destdir}${file}")
  if(IS_SYMLINK "${path}" OR EXISTS "${path}")
    message(STATUS "Removing: ${path}")
    file(REMOVE "${path}")
    if(IS_SYMLINK "${path}" OR EXISTS "${path}")
      message(FATAL_ERROR "Could not remove ${path}")
    endif()
  else()
    message(STATUS "Not there: ${path}")
  endif()
endforeach()
