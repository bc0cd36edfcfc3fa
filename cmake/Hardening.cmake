# The protections Debian builds its packages with, in every build type: a
# position-independent program whose relocations are read-only and bound at
# start, stack canaries, stack-clash probes, indirect-branch tracking, and
# libc calls checked against the buffers' known sizes.
include(CheckCXXCompilerFlag)
include(CheckCXXSourceCompiles)
include(CheckLinkerFlag)
include(CheckPIESupported)

option(FOLDWEB_HARDENING "Build with the compiler's and linker's protections" ON)

# Every project target links this one (through foldweb_options).
add_library(foldweb_hardening INTERFACE)
# Whether the program gets every protection, as a package's must: the
# sanitized and Debug builds go without some.
set(FOLDWEB_FULLY_HARDENED OFF)
if(FOLDWEB_HARDENING AND NOT SANITIZER AND NOT FOLDWEB_FUZZ AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
  set(FOLDWEB_FULLY_HARDENED ON)
endif()
if(FOLDWEB_HARDENING)
  check_pie_supported()
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)

  # A flag this compiler or target lacks (-fcf-protection off x86) is left out.
  # Windows probes every large stack frame itself (__chkstk), and g++ 12's
  # own probes there break its unwind tables (an internal compiler error).
  set(foldweb_hardening_flags -fstack-protector-strong)
  if(NOT WIN32)
    list(APPEND foldweb_hardening_flags -fstack-clash-protection -fcf-protection)
  endif()
  foreach(flag ${foldweb_hardening_flags})
    string(MAKE_C_IDENTIFIER "FOLDWEB_HAS${flag}" have_flag)
    check_cxx_compiler_flag(${flag} ${have_flag})
    if(${have_flag})
      target_compile_options(foldweb_hardening INTERFACE ${flag})
    endif()
  endforeach()
  if(WIN32)
    # The PE counterparts: address-space randomisation (64-bit wide), no
    # execution from data pages. The checked calls and stack guards come from
    # libssp, which the cross compiler's driver adds only when told at link time.
    target_link_options(foldweb_hardening INTERFACE
      LINKER:--dynamicbase,--nxcompat,--high-entropy-va -fstack-protector-strong)
  else()
    target_link_options(foldweb_hardening INTERFACE LINKER:-z,relro,-z,now)
  endif()

  # The linker marks a program for indirect-branch tracking and shadow
  # stacks only when every input is marked. Debian 12's libc start files
  # (Scrt1.o, crti.o, crtn.o) are not, so no program linked here would be,
  # though all of its own code is built for both. Marked by hand: the start
  # files keep every call paired with its return (all a shadow stack needs),
  # and branch tracking, which their _init and _fini would fail, is enforced
  # for no user program on Linux. Sanitizer runtimes are not built for
  # either: those builds keep the linker's verdict.
  if(FOLDWEB_HAS_fcf_protection AND NOT WIN32 AND NOT SANITIZER AND NOT FOLDWEB_FUZZ)
    check_linker_flag(CXX LINKER:-z,ibt,-z,shstk FOLDWEB_HAS_z_ibt_shstk)
    if(FOLDWEB_HAS_z_ibt_shstk)
      target_link_options(foldweb_hardening INTERFACE LINKER:-z,ibt,-z,shstk)
    endif()
  endif()

  # Checked libc calls need the optimizer (glibc warns at -O0), and hide
  # overflows from AddressSanitizer, which checks those calls itself. A
  # compiler or CXXFLAGS that already set a level keep theirs.
  set(CMAKE_REQUIRED_FLAGS -O2)
  check_cxx_source_compiles("
    #ifndef _FORTIFY_SOURCE
    #error none
    #endif
    int main() {}" FOLDWEB_FORTIFY_PRESET)
  unset(CMAKE_REQUIRED_FLAGS)
  if(NOT FOLDWEB_FORTIFY_PRESET AND NOT SANITIZER AND NOT FOLDWEB_FUZZ)
    target_compile_definitions(foldweb_hardening INTERFACE
      $<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
  endif()
endif()
