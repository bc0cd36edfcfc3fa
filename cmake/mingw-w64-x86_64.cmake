# Cross-builds the native Windows program (x86-64) on Debian with mingw-w64:
#   cmake -S . -B build/win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# The -posix compilers: the -win32 ones of g++ 12 have no std::thread or
# std::mutex. Tests run through Wine's 64-bit loader (the wine wrapper
# script asks for a 32-bit Wine it does not need).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(FOLDWEB_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${FOLDWEB_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${FOLDWEB_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${FOLDWEB_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${FOLDWEB_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(FOLDWEB_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
if(FOLDWEB_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${FOLDWEB_WINE64})
endif()

# One self-contained foldweb.exe: no libstdc++, libgcc or winpthread DLLs
# beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
