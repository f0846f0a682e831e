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
# Wine now and then fails to start a program at all (no output, gone within
# milliseconds) when many start at once; such a test gets one more run, which
# ctest reports. A test that fails twice fails the run.
ctest --preset windows --repeat until-pass:2 "$@"

echo "Delays on this machine's message loop:"
wine build-windows/bin/delay_benchmark.exe
