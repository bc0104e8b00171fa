# Part of the install (cmake --install), run before any file is written and
# again after the last: it keeps the record from which the uninstall removes
# what this install wrote (cmake/uninstall.cmake).
#
# Before: a prefix or DESTDIR that holds a `;` or a newline is refused, as
# CMake's own list of the installed files would split it; then the record
# says that an install under this absolute DESTDIR and prefix has begun and
# not finished. After: it lists every file written, with its checksum and
# the real directory that it was written into, and says that the install
# finished. An install that fails between the two leaves a record that says
# so, which the uninstall refuses.
#
# Set by the install rule that includes this file:
#   minutes_record       the record's path, in the build tree
#   minutes_record_step  begin or end
# Seen from cmake --install: CMAKE_INSTALL_PREFIX, CMAKE_INSTALL_MANIFEST_FILES
# (the files written so far, without DESTDIR) and $ENV{DESTDIR}.

# In a scope of its own, so that its names do not meet the install's.
function(minutes_install_record)
  set(destdir "$ENV{DESTDIR}")
  if(minutes_record_step STREQUAL "begin")
    foreach(what IN ITEMS prefix DESTDIR)
      if(what STREQUAL "prefix")
        set(value "${CMAKE_INSTALL_PREFIX}")
      else()
        set(value "${destdir}")
      endif()
      # A bracket argument of the record ends at ]==].
      if(value MATCHES "[;\n]" OR value MATCHES "]==]")
        message(FATAL_ERROR "Nothing installed: the ${what} \"${value}\" holds a `;`, a newline "
                            "or `]==]`, which CMake's list of installed files cannot keep whole.")
      endif()
    endforeach()
  endif()
  if(NOT destdir STREQUAL "")
    get_filename_component(destdir "${destdir}" ABSOLUTE)
  endif()

  set(record "set(minutes_installed_destdir [==[${destdir}]==])\n")
  string(APPEND record "set(minutes_installed_prefix [==[${CMAKE_INSTALL_PREFIX}]==])\n")
  if(minutes_record_step STREQUAL "begin")
    string(APPEND record "set(minutes_installed_finished NO)\n")
  else()
    set(count 0)
    foreach(file IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
      math(EXPR count "${count} + 1")
      set(path "${destdir}${file}")
      file(SHA256 "${path}" sum)
      get_filename_component(directory "${path}" DIRECTORY)
      file(REAL_PATH "${directory}" directory)
      if(directory MATCHES "]==]")
        message(FATAL_ERROR "The install is not on record: ${directory} holds `]==]`.")
      endif()
      string(APPEND record "set(minutes_installed_file_${count} [==[${file}]==])\n"
             "set(minutes_installed_sha256_${count} ${sum})\n"
             "set(minutes_installed_directory_${count} [==[${directory}]==])\n")
    endforeach()
    string(APPEND record "set(minutes_installed_count ${count})\n"
           "set(minutes_installed_finished YES)\n")
  endif()
  # Written whole or not at all.
  file(WRITE "${minutes_record}.new" "${record}")
  file(RENAME "${minutes_record}.new" "${minutes_record}")
endfunction()
minutes_install_record()
