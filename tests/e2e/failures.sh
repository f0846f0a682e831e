#!/usr/bin/env bash
# The tool's failures as a user meets them: each with its text and a non-zero
# exit status.
set -euo pipefail
E2E_DIR=$(cd "$(dirname "$0")" && pwd)
BOARD_COM=COM22
source "$E2E_DIR/lib.sh"

make_workdir
hex=$(tool_path "$(ls "$EXAMPLES"/*.hex | head -n1)")
printf ':00000001FF\n\n' >"$WORK/blank-line.hex"

start_board "$WORK"
expect_failure "Cannot Read HEX File" write "$(tool_path "$WORK/missing.hex")" --port "$BOARD_PORT"
expect_failure "Cannot Read HEX File" write "$(tool_path "$WORK")" --port "$BOARD_PORT"
expect_failure "Invalid HEX file length" write "$(tool_path "$WORK/blank-line.hex")" --port "$BOARD_PORT"
stop_board

start_board "$WORK" --bad-handshake
expect_failure "Invalid Response from Zelvor Board" write "$hex" --port "$BOARD_PORT"
stop_board

start_board "$WORK" --refuse-code 0
expect_failure "Download failed at Code address \$0040" write "$hex" --port "$BOARD_PORT"
stop_board

if [ "$PLATFORM" = windows ]; then
  [ ! -e "$(com_link COM99)" ] || fail "COM99 exists in the prefix"
  expect_failure "Problem Opening Port COM99" write "$hex" --port COM99
else
  expect_failure "Problem Opening Port /dev/zelvor-no-such-port" write "$hex" --port /dev/zelvor-no-such-port
  expect_reason "$WORK/err.log" "No such file or directory"
  expect_failure "Problem Opening Port $WORK/blank-line.hex" write "$hex" --port "$WORK/blank-line.hex"
  expect_reason "$WORK/err.log" "not a serial port"
  expect_failure "Problem Opening Port zelvor-no-such-port" write "$hex" --port zelvor-no-such-port
  expect_failure "Download failed at Eeprom address \$0001" write "$EXAMPLES/eeprom_config.hex" --port sim --refuse-eeprom 0
fi

# A board that never answers keeps the handshake going until Ctrl+C. Wine
# does not enforce exclusive opens of COM ports, so a second writer is only
# refused on Linux.
start_board "$WORK" --never-answer
start_writer "$WORK/first.log" write "$hex" --port "$BOARD_PORT"
if [ "$PLATFORM" = linux ]; then
  expect_failure "Problem Opening Port $BOARD_PORT" write "$hex" --port "$BOARD_PORT"
  expect_reason "$WORK/err.log" "in use by another program"
fi
expect_cancelled "$WORK/first.log"
