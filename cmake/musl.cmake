# Builds a target as a static program on musl, with clang++ for musl's target,
# libc++'s headers for the C++ standard library (of which the program uses
# the headers alone: no exceptions, no RTTI, nothing to link), clang's own
# headers, and musl's headers, C runtime and libc, from Debian's musl-tools,
# libc++-dev and clang. Only POSIX is declared, so that nothing of GNU's is
# used by mistake.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "MINUTES_STATIC_MUSL needs clang++, which builds for musl's target "
                      "(configure with -DCMAKE_CXX_COMPILER=clang++)")
endif()
set(musl_triple ${CMAKE_SYSTEM_PROCESSOR}-linux-musl)
string(REGEX MATCH "^[0-9]+" clang_major "${CMAKE_CXX_COMPILER_VERSION}")
find_path(MINUTES_MUSL_INCLUDE stdio.h PATHS /usr/include/${musl_triple} /usr/lib/musl/include
          NO_DEFAULT_PATH DOC "musl's headers (Debian: musl-dev)")
find_path(MINUTES_MUSL_LIB crt1.o PATHS /usr/lib/${musl_triple} /usr/lib/musl/lib NO_DEFAULT_PATH
          DOC "musl's C runtime and libc.a (Debian: musl-dev)")
find_path(MINUTES_LIBCXX_INCLUDE __config
          PATHS /usr/lib/llvm-${clang_major}/include/c++/v1 /usr/include/c++/v1 NO_DEFAULT_PATH
          DOC "libc++'s headers (Debian: libc++-dev)")
foreach(found MINUTES_MUSL_INCLUDE MINUTES_MUSL_LIB MINUTES_LIBCXX_INCLUDE)
  if(NOT ${found})
    message(FATAL_ERROR "MINUTES_STATIC_MUSL: ${found} not found; on Debian, install musl-tools "
                        "and libc++-dev")
  endif()
endforeach()
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-resource-dir
                OUTPUT_VARIABLE clang_resource_dir OUTPUT_STRIP_TRAILING_WHITESPACE)

# minutes_on_musl TARGET: TARGET is built for musl, statically.
function(minutes_on_musl target)
  # libc++'s headers come first, as they include the C library's after them.
  target_compile_options(${target} PRIVATE --target=${musl_triple} -nostdinc -nostdinc++
                         "SHELL:-isystem ${MINUTES_LIBCXX_INCLUDE}"
                         "SHELL:-isystem ${clang_resource_dir}/include"
                         "SHELL:-isystem ${MINUTES_MUSL_INCLUDE}" -fno-exceptions -fno-rtti)
  target_compile_definitions(${target} PRIVATE _LIBCPP_HAS_MUSL_LIBC _POSIX_C_SOURCE=200809L)
  target_compile_options(${target} PRIVATE -U_GNU_SOURCE)
  target_link_options(${target} PRIVATE --target=${musl_triple} -static -nostdlib
                      ${MINUTES_MUSL_LIB}/crt1.o ${MINUTES_MUSL_LIB}/crti.o)
  target_link_libraries(${target} PRIVATE ${MINUTES_MUSL_LIB}/libc.a ${MINUTES_MUSL_LIB}/crtn.o)
  set_target_properties(${target} PROPERTIES MINUTES_STATIC ON)
endfunction()
