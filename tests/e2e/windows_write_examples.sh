#!/usr/bin/env bash
# Writes every example with zelvor.exe under Wine through a COM port (a
# pseudo-terminal in the prefix's dosdevices) into the native tool's simulated
# board, and compares the board with what srec_cat reads from the file.
set -euo pipefail
WINE=$1
ZELVOR_EXE=$2
ZELVOR=$3
EXAMPLES=$4
E2E_DIR=$(cd "$(dirname "$0")" && pwd)
source "$E2E_DIR/lib.sh"
source "$E2E_DIR/windows_lib.sh"

# Two digits: without the device namespace Windows finds only COM1 to COM9.
PORT=COM21

make_workdir

shopt -s nullglob
examples=("$EXAMPLES"/*.hex)
[ ${#examples[@]} -gt 0 ] || fail "no examples in $EXAMPLES"
for hex in "${examples[@]}"; do
  name=$(basename "$hex" .hex)
  dir="$WORK/$name"
  mkdir -p "$dir"
  start_board_on_com "$dir" "$PORT"
  "$WINE" "$ZELVOR_EXE" write "$(windows_path "$hex")" --port "$PORT" </dev/null \
    2>"$dir/write.log" || { cat "$dir/write.log" >&2; fail "$name: write failed"; }
  expect_last_status "$dir/write.log" "Program Written Successfully"
  stop_board
  expect_board_holds "$hex" "$dir"
  echo "ok: $name"
done
