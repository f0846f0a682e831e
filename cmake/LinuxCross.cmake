# What the two ARM toolchains share; each sets ZELVOR_CROSS_TRIPLE,
# ZELVOR_QEMU and ZELVOR_DEBIAN_ARCHITECTURE before including this.
# Debian's cross compilers (g++-aarch64-linux-gnu, g++-arm-linux-gnueabihf)
# carry their own C library and headers below /usr/TRIPLE, and qemu-user runs
# what they build on this machine, so ctest runs the programs as it would on
# the lab's computer.
set(CMAKE_SYSTEM_NAME Linux)

# GoogleTest's project enables C as well as C++.
set(CMAKE_C_COMPILER ${ZELVOR_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${ZELVOR_CROSS_TRIPLE}-g++)

set(ZELVOR_CROSS_SYSROOT /usr/${ZELVOR_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH ${ZELVOR_CROSS_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C++ runtime goes into the program: the package then needs only the C
# library, which every Debian and Raspberry Pi OS has, and not a libstdc++ at
# least as new as this compiler's, which older systems on such boards lack.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static-libstdc++ -static-libgcc")

# No binfmt_misc registration is assumed (containers and CI runners seldom
# have one): the emulator is named, with the cross C library as the root the
# program's loader and libraries are taken from.
find_program(ZELVOR_QEMU_PROGRAM NAMES ${ZELVOR_QEMU} DOC "qemu-user emulator of the target")
if(ZELVOR_QEMU_PROGRAM)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ZELVOR_QEMU_PROGRAM} -L ${ZELVOR_CROSS_SYSROOT})
endif()

set(ZELVOR_GTEST_SOURCE_DIR /usr/src/googletest
    CACHE PATH "GoogleTest sources built with this toolchain")

# The version of the cross C library the program is linked against, the
# lowest libc6 its package may ask for: dpkg-shlibdeps cannot be asked, as it
# knows only this machine's own architecture's libraries.
file(STRINGS ${ZELVOR_CROSS_SYSROOT}/include/features.h glibc_lines
     REGEX "^#define[ \t]+__GLIBC(_MINOR)?__[ \t]+[0-9]+")
string(REGEX REPLACE ".*__GLIBC__[ \t]+([0-9]+).*" "\\1" glibc_major "${glibc_lines}")
string(REGEX REPLACE ".*__GLIBC_MINOR__[ \t]+([0-9]+).*" "\\1" glibc_minor "${glibc_lines}")
set(ZELVOR_CROSS_GLIBC_VERSION ${glibc_major}.${glibc_minor})
