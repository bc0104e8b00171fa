# Links a target statically with the C library of its compiler (glibc on
# Debian, from libc6-dev), as a static PIE where the toolchain makes one, so
# that the program keeps the address layout randomisation of the dynamic
# build. The program calls nothing that a static glibc lacks: no name
# lookup, no dlopen, no setlocale; the linker warns of any such call, which
# would need glibc's shared libraries at run time after all, and its warnings
# fail the link.
include(CheckCXXSourceCompiles)
set(CMAKE_REQUIRED_FLAGS -fPIE)
set(CMAKE_REQUIRED_LINK_OPTIONS -static-pie)
check_cxx_source_compiles("int main() { return 0; }" MINUTES_STATIC_PIE)
unset(CMAKE_REQUIRED_FLAGS)
unset(CMAKE_REQUIRED_LINK_OPTIONS)

# minutes_static TARGET: TARGET needs no library at run time.
function(minutes_static target)
  if(MINUTES_STATIC_PIE)
    target_compile_options(${target} PRIVATE -fPIE)
    target_link_options(${target} PRIVATE -static-pie)
  else()
    target_link_options(${target} PRIVATE -static)
  endif()
  target_link_options(${target} PRIVATE LINKER:--fatal-warnings)
  set_target_properties(${target} PROPERTIES MINUTES_STATIC ON)
endfunction()
