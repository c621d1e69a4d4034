# What the Linux cross toolchains share: Debian's cross compiler for KESTRILON_CROSS_TRIPLE, its
# sysroot, and qemu-user to run what is built. Included by the toolchain files beside it, which
# set CMAKE_SYSTEM_PROCESSOR, KESTRILON_CROSS_TRIPLE and KESTRILON_QEMU.
set(CMAKE_SYSTEM_NAME Linux)

find_program(KESTRILON_CROSS_CXX ${KESTRILON_CROSS_TRIPLE}-g++)
if(NOT KESTRILON_CROSS_CXX)
  message(FATAL_ERROR
    "This build needs the cross compiler ${KESTRILON_CROSS_TRIPLE}-g++, which is not installed "
    "(Debian: apt-get install g++-${KESTRILON_CROSS_TRIPLE}).")
endif()
set(CMAKE_C_COMPILER ${KESTRILON_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${KESTRILON_CROSS_CXX})

set(CMAKE_FIND_ROOT_PATH /usr/${KESTRILON_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The tests run through the emulator; without it they are built but cannot run here. The programs
# are linked as usual, against the target's shared libraries, which qemu finds in the cross
# sysroot (-L): a static C library would send its own allocations through the wrapped malloc of
# the allocation-failure program. A core limit of 0 keeps qemu from writing a core file and a
# line about it to the error stream when a test's program aborts on purpose.
find_program(KESTRILON_QEMU_PROGRAM ${KESTRILON_QEMU})
find_program(KESTRILON_PRLIMIT prlimit)
if(KESTRILON_QEMU_PROGRAM)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KESTRILON_QEMU_PROGRAM} -L ${CMAKE_FIND_ROOT_PATH})
  if(KESTRILON_PRLIMIT)
    list(PREPEND CMAKE_CROSSCOMPILING_EMULATOR ${KESTRILON_PRLIMIT} --core=0)
  endif()
else()
  message(WARNING "${KESTRILON_QEMU} is not installed (Debian: apt-get install qemu-user); "
                  "the tests cannot run on this machine.")
endif()
