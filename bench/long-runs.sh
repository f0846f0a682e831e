#!/usr/bin/env bash
# The long runs on both platforms: 1,000 writes in a row and a 60 MB HEX file
# (below the 64 MiB a write reads) with a 30 MB line. On Linux the program serves its own board on a
# pseudo-terminal; under Wine the writes go through a COM port of a throwaway
# prefix to the native tool's board, and the big file to a board in-process.
# Arguments: the number of writes (1000) and the file's size in MB (60).
set -euo pipefail
cd "$(dirname "$0")/.."
writes=${1:-1000}
megabytes=${2:-60}

cmake --preset linux >/dev/null
cmake --build --preset linux --target zelvor long_runs >/dev/null
echo "Linux ($(uname -sr), $(nproc) cores):"
build/bin/long_runs writes "$writes"
build/bin/long_runs big-file "$megabytes"

cmake --preset windows >/dev/null
cmake --build --preset windows --target long_runs >/dev/null
source scripts/wine-prefix.sh >/dev/null
echo
echo "Windows, under $(wine --version):"
build/bin/zelvor sim --link "$WINEPREFIX/dosdevices/com32" >/dev/null 2>"$WINEPREFIX/board.log" &
board=$!
sleep 0.5
wine build-windows/bin/long_runs.exe writes --port COM32 "$writes" \
  "Z:$(realpath examples/blink.hex | tr / '\\')"
kill -TERM "$board"
wait "$board" 2>/dev/null || true
cat "$WINEPREFIX/board.log"
wine build-windows/bin/long_runs.exe big-file "$megabytes"
