#!/usr/bin/env bash
# The paced benchmark on both platforms: on Linux the benchmark serves its
# own paced board on a pseudo-terminal; under Wine the native tool serves it
# on a COM port of a throwaway prefix, once per latency.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset linux >/dev/null
cmake --build --preset linux --target zelvor paced_bench >/dev/null
echo "Linux ($(uname -sr), $(nproc) cores):"
build/bin/paced_bench

cmake --preset windows >/dev/null
cmake --build --preset windows --target paced_bench >/dev/null
source scripts/wine-prefix.sh >/dev/null
files=()
for hex in examples/*.hex; do files+=("Z:$(realpath "$hex" | tr / '\\')"); done
echo
echo "Windows, under $(wine --version):"
for latency in 1 16; do
  build/bin/zelvor sim --paced --latency "$latency" \
    --link "$WINEPREFIX/dosdevices/com31" >/dev/null 2>&1 &
  board=$!
  sleep 0.5
  wine build-windows/bin/paced_bench.exe --port COM31 --latency "$latency" --full-image \
    "${files[@]}" | { [ "$latency" = 1 ] && cat || tail -n +2; }
  kill -TERM "$board"
  wait "$board" 2>/dev/null || true
done
