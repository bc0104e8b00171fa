# Makes the source tarball NAME.tar.gz of the last commit of the clone at
# SOURCE, which unpacks into NAME/, as TARBALL:
#   cmake -Dsource=SOURCE -Dname=NAME -Dtarball=TARBALL -P dist.cmake
# Only where SOURCE is the top of its clone: git would pack the commit of
# any repository that holds SOURCE, though that tracks other files. Written
# beside TARBALL and then renamed, so that a failure leaves none.

# run(OUT COMMAND...): OUT the command's output, or its whole message where
# it fails (or why it could not start), and OUT_ok whether it succeeded.
function(dist_run out)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE output
                  ERROR_VARIABLE error OUTPUT_STRIP_TRAILING_WHITESPACE
                  ERROR_STRIP_TRAILING_WHITESPACE)
  set(${out}_ok NO PARENT_SCOPE)
  if(status STREQUAL "0")
    set(${out}_ok YES PARENT_SCOPE)
  elseif(error STREQUAL "")
    set(output "${status}")
  else()
    set(output "${error}")
  endif()
  set(${out} "${output}" PARENT_SCOPE)
endfunction()

dist_run(within git -C "${source}" rev-parse --show-prefix)
if(NOT within_ok)
  message(FATAL_ERROR "No tarball made: ${source} is not a clone that git can read: ${within}")
elseif(NOT within STREQUAL "")
  message(FATAL_ERROR "No tarball made: ${source} is not the top of a clone, but the ${within} "
                      "of another repository's.")
endif()
file(REMOVE "${tarball}.new")
dist_run(made git -C "${source}" archive --format=tar.gz "--prefix=${name}/" -o "${tarball}.new"
         HEAD)
if(NOT made_ok)
  file(REMOVE "${tarball}.new")
  message(FATAL_ERROR "No tarball made: ${made}")
endif()
file(RENAME "${tarball}.new" "${tarball}")
