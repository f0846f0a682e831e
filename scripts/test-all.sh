#!/usr/bin/env bash
# Installs what is missing, builds both platforms and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

missing=()
need() { command -v "$1" >/dev/null 2>&1 || missing+=("$2"); }
need cmake cmake
need ninja ninja-build
need g++ g++
need srec_cat srecord
need x86_64-w64-mingw32-g++-posix g++-mingw-w64-x86-64-posix
need wine wine
need python3 python3
need clang-format clang-format
# The package checks: the .deb's dependencies, the .zip's listing, the manual
# page, Debian's own checks of the .deb, and the MSI's build and listing.
need dpkg-shlibdeps dpkg-dev
need unzip unzip
need groff groff-base
need lintian lintian
need wixl wixl
need msibuild msitools
# The release (the ARM cross compilers below as well): Authenticode signing
# and its throwaway certificate, and diffoscope to show where two builds
# differ.
need osslsigncode osslsigncode
need openssl openssl
need diffoscope diffoscope-minimal
# Debian keeps the 64-bit loader off PATH.
[ -x /usr/lib/wine/wine64 ] || missing+=(wine64)
need Xvfb xvfb
need import imagemagick
# The Linux loader window: Qt 6's Widgets and Test, a font for it to draw
# with, xdotool to drive it under Xvfb, and the desktop's tools that check
# its menu entry and file type.
compgen -G '/usr/lib/*/cmake/Qt6Widgets/Qt6WidgetsConfig.cmake' >/dev/null || missing+=(qt6-base-dev)
compgen -G '/usr/lib/*/cmake/Qt6Test/Qt6TestConfig.cmake' >/dev/null || missing+=(qt6-base-dev)
[ -n "$(fc-list 2>/dev/null)" ] || missing+=(fontconfig fonts-dejavu-core)
need xdotool xdotool
need update-mime-database shared-mime-info
need desktop-file-validate desktop-file-utils
# The peer: the board's bootloader assembled with gpasm and run by gpsim,
# through a gpsim module built against gpsim's headers (which include glib's;
# the Linux window's queue waits on glib's main loop too).
need gpasm gputils
need gpsim gpsim
[ -f /usr/include/gpsim/modules.h ] || missing+=(gpsim-dev)
[ -f /usr/include/glib-2.0/glib.h ] || missing+=(libglib2.0-dev)
command -v pkg-config >/dev/null 2>&1 || missing+=(pkg-config)
# Wine's own Tahoma, the loader window's font; without it Wine draws another, wider one.
[ -f /usr/share/wine/fonts/tahoma.ttf ] || missing+=(fonts-wine)
# clang and its libFuzzer runtime build the fuzz targets.
need clang++ clang
compgen -G '/usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a' >/dev/null ||
  missing+=(libclang-rt-14-dev)
# Boards across a network: ser2net serves the simulated board, and the
# labgrid driver is tested through Debian's labgrid and its pytest plugin.
command -v ser2net >/dev/null 2>&1 || [ -x /usr/sbin/ser2net ] || missing+=(ser2net)
/usr/bin/python3 -c 'import labgrid' 2>/dev/null || missing+=(python3-labgrid)
/usr/bin/python3 -c 'import pytest' 2>/dev/null || missing+=(python3-pytest)
# The command line for the lab's ARM computers: Debian's cross compilers
# (which bring the C library and headers for each) and qemu-user to run what
# they build.
need aarch64-linux-gnu-g++ g++-aarch64-linux-gnu
need arm-linux-gnueabihf-g++ g++-arm-linux-gnueabihf
[ -f /usr/aarch64-linux-gnu/include/features.h ] || missing+=(libc6-dev-arm64-cross)
[ -f /usr/arm-linux-gnueabihf/include/features.h ] || missing+=(libc6-dev-armhf-cross)
need qemu-aarch64 qemu-user
need qemu-arm qemu-user
[ -f /usr/src/googletest/CMakeLists.txt ] || missing+=(googletest)
[ -f /usr/include/gtest/gtest.h ] || missing+=(libgtest-dev libgmock-dev)
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi

# The layout first: it takes seconds and says which files to mend.
bash scripts/format-check.sh

cmake --preset linux
cmake --build --preset linux
ctest --preset linux

# Once more a unit a file, with warnings as errors: a header that leans on
# what a neighbour in its unity batch included, or a warning the batching
# hides, fails here. Compiled only; the tests above already ran this code.
cmake --preset strict
cmake --build --preset strict

# The same tests on a tree built with AddressSanitizer and
# UndefinedBehaviorSanitizer, and a short run of every fuzz target.
cmake --preset sanitize
cmake --build --preset sanitize
ctest --preset sanitize
bash scripts/fuzz.sh "${ZELVOR_FUZZ_SECONDS:-10}"

bash scripts/windows-tests.sh

bash scripts/package-tests.sh

bash scripts/arm-tests.sh

# Two releases of this commit in clones at other paths, the same byte for
# byte, and a signed one.
bash scripts/release-tests.sh
