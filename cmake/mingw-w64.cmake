# Cross-builds the Windows programs with Debian's mingw-w64 (the -posix
# flavour, whose libstdc++ has std::thread) and runs them under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ZELVOR_MINGW_TRIPLE x86_64-w64-mingw32)
# GoogleTest's project enables C as well as C++.
set(CMAKE_C_COMPILER ${ZELVOR_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZELVOR_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${ZELVOR_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ZELVOR_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One file to ship: the C and C++ runtimes and winpthread go into the
# executable, leaving only DLLs that every Windows has. The PE header's time
# stamp would otherwise be the link's time (or SOURCE_DATE_EPOCH, where set),
# and no two builds the same.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++ -Wl,--no-insert-timestamp")

# Debian's /usr/bin/wine is a wrapper that warns on every start, on standard
# error, when 32-bit Wine is missing; the 64-bit loader it would pick is run
# directly instead, so the programs' own error output stays clean.
find_program(ZELVOR_WINE NAMES wine64 wine
             PATHS /usr/lib/wine /usr/lib64/wine /opt/wine-stable/bin
             DOC "Wine loader that runs the cross-built programs")
if(ZELVOR_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ZELVOR_WINE})
endif()

set(ZELVOR_GTEST_SOURCE_DIR /usr/src/googletest
    CACHE PATH "GoogleTest sources built with this toolchain")
