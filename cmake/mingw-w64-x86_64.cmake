# Cross-building the 64-bit Windows program with Debian's mingw-w64 (posix threading variant).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KESTRILON_MINGW_PREFIX x86_64-w64-mingw32)
find_program(KESTRILON_MINGW_CXX ${KESTRILON_MINGW_PREFIX}-g++-posix)
if(NOT KESTRILON_MINGW_CXX)
  message(FATAL_ERROR
    "The Windows build needs the mingw-w64 cross compiler ${KESTRILON_MINGW_PREFIX}-g++-posix, "
    "which is not installed (Debian: apt-get install g++-mingw-w64-x86-64-posix).")
endif()

set(CMAKE_C_COMPILER ${KESTRILON_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KESTRILON_MINGW_CXX})
set(CMAKE_RC_COMPILER ${KESTRILON_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${KESTRILON_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C++ runtime, libgcc and winpthread linked in, so that the .exe needs no DLL beyond the
# system's own.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
