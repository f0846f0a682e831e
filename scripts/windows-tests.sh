#!/usr/bin/env bash
# Builds the Windows programs with mingw-w64 and runs every Windows test under
# Wine, in a throwaway Wine prefix that goes when the script ends. Arguments
# are passed to ctest. Needs the native build's zelvor for the end-to-end
# tests, and builds it when it is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ ! -x build/bin/zelvor ]; then
  cmake --preset linux
  cmake --build --preset linux --target zelvor
fi

source scripts/wine-prefix.sh

cmake --preset windows
cmake --build --preset windows
# Every test gets one run: a failure, a Wine program that did not start
# included, fails the run rather than being tried again.
ctest --preset windows "$@"

echo "Delays on this machine's message loop:"
wine build-windows/bin/delay_benchmark.exe
