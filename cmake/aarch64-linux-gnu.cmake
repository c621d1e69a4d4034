# Cross-building for 64-bit ARM Linux with Debian's g++-aarch64-linux-gnu; the tests run under
# qemu-aarch64 (Debian: qemu-user).
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(KESTRILON_CROSS_TRIPLE aarch64-linux-gnu)
set(KESTRILON_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
