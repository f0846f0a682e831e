#!/usr/bin/env bash
# Writes every example through the real serial code into a simulated board on
# a pseudo-terminal, and compares the board with what srec_cat reads from the
# file.
set -euo pipefail
E2E_DIR=$(cd "$(dirname "$0")" && pwd)
BOARD_COM=COM21
source "$E2E_DIR/lib.sh"

make_workdir
shopt -s nullglob
examples=("$EXAMPLES"/*.hex)
[ ${#examples[@]} -gt 0 ] || fail "no examples in $EXAMPLES"
for hex in "${examples[@]}"; do
  name=$(basename "$hex" .hex)
  dir="$WORK/$name"
  mkdir -p "$dir"
  start_board "$dir"
  run_tool write "$(tool_path "$hex")" --port "$BOARD_PORT" 2>"$dir/write.log" ||
    { cat "$dir/write.log" >&2; fail "$name: write failed"; }
  expect_last_status "$dir/write.log" "Program Written Successfully"
  stop_board
  expect_board_holds "$hex" "$dir"
  echo "ok: $name"
done
