# The command line for 64-bit ARM Linux (Raspberry Pi 3 and later running a
# 64-bit system), run under qemu-aarch64 for the tests.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(ZELVOR_CROSS_TRIPLE aarch64-linux-gnu)
set(ZELVOR_QEMU qemu-aarch64)
set(ZELVOR_DEBIAN_ARCHITECTURE arm64)
include(${CMAKE_CURRENT_LIST_DIR}/LinuxCross.cmake)
