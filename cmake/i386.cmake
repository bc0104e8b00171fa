# Builds a target as a static 32-bit program for i386, with Debian's cross
# compiler (g++-i686-linux-gnu) and the C library that comes with it, while
# the rest of the build, the test suite among it, is the host's. The cross
# compiler takes the place of the host's g++ on the target's compile and link
# lines (cmake/in_place_of.sh), so that the target keeps every option of the
# build; both must be GCC of one version, which take the same options and
# warn alike.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  message(FATAL_ERROR "MINUTES_I386 needs g++ as the build's compiler, whose place the cross "
                      "compiler takes (configure with -DCMAKE_CXX_COMPILER=g++)")
endif()
find_program(MINUTES_I386_CXX i686-linux-gnu-g++
             DOC "The cross compiler for i386 (Debian: g++-i686-linux-gnu)")
if(NOT MINUTES_I386_CXX)
  message(FATAL_ERROR "MINUTES_I386: i686-linux-gnu-g++ not found; on Debian, install "
                      "g++-i686-linux-gnu")
endif()
execute_process(COMMAND ${MINUTES_I386_CXX} -dumpfullversion
                OUTPUT_VARIABLE i386_version OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT i386_version VERSION_EQUAL CMAKE_CXX_COMPILER_VERSION)
  message(FATAL_ERROR "MINUTES_I386: ${MINUTES_I386_CXX} is GCC ${i386_version} and the build's "
                      "g++ is ${CMAKE_CXX_COMPILER_VERSION}; they must be one version")
endif()

# minutes_on_i386 TARGET: TARGET is built for i386, statically.
function(minutes_on_i386 target)
  set(instead sh ${PROJECT_SOURCE_DIR}/cmake/in_place_of.sh ${MINUTES_I386_CXX})
  set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER "${instead}"
                        CXX_LINKER_LAUNCHER "${instead}" MINUTES_STATIC ON MINUTES_WORD_BITS 32)
  # As for the host's static build (cmake/static.cmake), a call that would
  # need glibc's shared libraries at run time fails the link.
  target_link_options(${target} PRIVATE -static LINKER:--fatal-warnings)
endfunction()
