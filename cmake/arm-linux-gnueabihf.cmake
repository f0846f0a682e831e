# The command line for 32-bit ARM Linux with hardware floating point (ARMv7,
# the 32-bit Raspberry Pi OS on a Pi 2 or later), run under qemu-arm for the
# tests.
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(ZELVOR_CROSS_TRIPLE arm-linux-gnueabihf)
set(ZELVOR_QEMU qemu-arm)
set(ZELVOR_DEBIAN_ARCHITECTURE armhf)
include(${CMAKE_CURRENT_LIST_DIR}/LinuxCross.cmake)
