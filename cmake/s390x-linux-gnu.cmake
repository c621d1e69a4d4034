# Cross-building for IBM Z Linux, the big-endian target, with Debian's g++-s390x-linux-gnu; the
# tests run under qemu-s390x (Debian: qemu-user).
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(KESTRILON_CROSS_TRIPLE s390x-linux-gnu)
set(KESTRILON_QEMU qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
