# Removes what the last install from this build tree wrote, as its install
# manifest lists it, under DESTDIR when that is set: files only, nothing that
# the manifest does not name, and no directories.
# Usage: cmake -DMANIFEST=BUILD/install_manifest.txt -P uninstall.cmake
if(NOT EXISTS "${MANIFEST}")
  message(NOTICE "Nothing to uninstall: there is no ${MANIFEST} yet; cmake --install writes it.")
  return()
endif()
file(STRINGS "${MANIFEST}" files)
foreach(file IN LISTS files)
  set(path "$ENV{DESTDIR}${file}")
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
