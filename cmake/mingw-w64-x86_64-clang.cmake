# Clang 14 aimed at the 64-bit Windows target with Debian's mingw-w64 headers and C++ library: the
# Windows sources as clang-tidy sees them. The tree is only configured, for its compile commands;
# nothing is linked, so the compiler checks build static libraries.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KESTRILON_MINGW_PREFIX x86_64-w64-mingw32)
# Clang does not find the C++ library of Debian's cross GCC by itself; the posix threading
# variant is the one the Windows program is built with.
file(GLOB KESTRILON_MINGW_CXX_HEADERS /usr/lib/gcc/${KESTRILON_MINGW_PREFIX}/*-posix/include/c++)
if(NOT KESTRILON_MINGW_CXX_HEADERS)
  message(FATAL_ERROR "No mingw-w64 C++ headers below /usr/lib/gcc/${KESTRILON_MINGW_PREFIX} "
    "(Debian: apt-get install g++-mingw-w64-x86-64-posix).")
endif()
list(GET KESTRILON_MINGW_CXX_HEADERS 0 headers)

set(CMAKE_CXX_COMPILER clang++-14)
set(CMAKE_CXX_COMPILER_TARGET ${KESTRILON_MINGW_PREFIX})
set(CMAKE_CXX_FLAGS_INIT "-nostdinc++ -isystem ${headers} -isystem ${headers}/${KESTRILON_MINGW_PREFIX} -isystem ${headers}/backward")
set(CMAKE_RC_COMPILER ${KESTRILON_MINGW_PREFIX}-windres)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

set(CMAKE_FIND_ROOT_PATH /usr/${KESTRILON_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
