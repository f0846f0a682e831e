#!/usr/bin/env bash
# The exit status by cause, each cause met as a user meets it; --quiet; and
# colours only on a terminal that NO_COLOR does not turn them off on.
set -euo pipefail
E2E_DIR=$(cd "$(dirname "$0")" && pwd)
BOARD_COM=COM32
MISSING_COM=COM33
source "$E2E_DIR/lib.sh"

make_workdir
hex=$(tool_path "$EXAMPLES/blink.hex")
printf ':00000001FF\n\n' >"$WORK/blank-line.hex"
ESC=$'\x1b'

# expect_status STATUS ARGS...: the tool exits with STATUS; its standard
# error is left in $WORK/err.log.
expect_status() {
  local want=$1 status=0
  shift
  run_tool "$@" >"$WORK/out.log" 2>"$WORK/err.log" || status=$?
  [ "$status" -eq "$want" ] || { cat "$WORK/err.log" >&2; fail "'$*' exited $status, expected $want"; }
  echo "ok: $want from $*"
}

# expect_line LOG TEXT: a line of LOG is TEXT exactly (indentation included).
expect_line() {
  tr '\r' '\n' <"$1" | grep -qxF -- "$2" || { cat "$1" >&2; fail "no line '$2'"; }
}

expect_status 0 write "$hex" --port sim
expect_status 0 --version
tr -d '\r' <"$WORK/out.log" | grep -qxE 'zelvor [0-9]+\.[0-9]+\.[0-9]+' ||
  { cat "$WORK/out.log" >&2; fail "--version printed no version"; }
expect_status 2 write --port sim
expect_status 2 frobnicate
expect_status 3 write "$(tool_path "$WORK/missing.hex")" --port sim
expect_status 3 write "$(tool_path "$WORK/blank-line.hex")" --port sim
expect_status 6 write "$hex" --port sim --refuse-code 0

if [ "$PLATFORM" = windows ]; then
  missing_port=$MISSING_COM
  rm -f "$(com_link "$missing_port")"
else
  missing_port=/dev/zelvor-no-such-port
fi
expect_status 4 write "$hex" --port "$missing_port"
expect_last_status "$WORK/err.log" "Problem Opening Port $missing_port"
expect_line "$WORK/err.log" "  hint: 'zelvor ports' lists the ports with what is attached to them"

# Each board its own folder: a fresh board's path file must not be mistaken
# for the last one's.
mkdir "$WORK/bad-handshake" "$WORK/never-answer"
start_board "$WORK/bad-handshake" --bad-handshake
expect_status 5 write "$hex" --port "$BOARD_PORT"
expect_line "$WORK/err.log" "  hint: check that the board on $BOARD_PORT is a Zelvor board with its bootloader, and press Reset on the board when \"Press Reset on the Zelvor Board\" shows"
stop_board

# A board that never answers: with --timeout the handshake gives up by itself.
start_board "$WORK/never-answer" --never-answer
expect_status 5 write "$hex" --port "$BOARD_PORT" --timeout 1
expect_last_status "$WORK/err.log" "Download Cancelled"
expect_line "$WORK/err.log" "  No answer from the Zelvor Board within 1 s"

# Without it the handshake waits until Ctrl+C. Meanwhile, on Linux, a second
# write finds the port held and names the program holding it (Wine does not
# enforce exclusive opens of COM ports).
start_writer "$WORK/first.log" write "$hex" --port "$BOARD_PORT"
if [ "$PLATFORM" = linux ]; then
  expect_status 4 write "$hex" --port "$BOARD_PORT"
  expect_line "$WORK/err.log" "  the port is in use by another program"
  # The simulated board keeps its own end's device open as well. A tool built
  # for another processor runs as its emulator's process, under that name.
  process=${ZELVOR_E2E_PROCESS_NAME:-zelvor}
  grep -qE "^  hint: $BOARD_PORT is held by (.*, )?PID $WRITER \($process\)[,:]" "$WORK/err.log" ||
    { cat "$WORK/err.log" >&2; fail "the writer holding the port was not named"; }
fi
status=0
kill -INT "$WRITER"
wait "$WRITER" || status=$?
[ "$status" -eq 7 ] || { cat "$WORK/first.log" >&2; fail "a cancelled write exited $status, expected 7"; }
echo "ok: 7 from Ctrl+C"
stop_board

# --quiet: the outcome and failures, nothing of the progress.
expect_status 0 write "$hex" --port sim --quiet
[ "$(tr -d '\r' <"$WORK/err.log")" = "Program Written Successfully" ] ||
  { cat "$WORK/err.log" >&2; fail "--quiet printed more than the outcome"; }
# A real build's note on its configuration words is left out too.
expect_status 0 write "$(tool_path "$EXAMPLES/eeprom_config.hex")" --port sim --quiet
[ "$(tr -d '\r' <"$WORK/err.log")" = "Program Written Successfully" ] ||
  { cat "$WORK/err.log" >&2; fail "--quiet printed more than the outcome"; }
expect_status 3 write "$(tool_path "$WORK/missing.hex")" --port sim --quiet
[ "$(tr -d '\r' <"$WORK/err.log")" = "Cannot Read HEX File" ] ||
  { cat "$WORK/err.log" >&2; fail "--quiet hid the failure or printed more"; }
echo "ok: --quiet"

# Output that is not a terminal gets no escape codes.
expect_status 6 write "$hex" --port sim --refuse-code 0x40
! grep -q "$ESC" "$WORK/err.log" || fail "escape codes in output that is no terminal"
echo "ok: no colours off a terminal"

# On a terminal: coloured unless NO_COLOR is set to something.
if [ "$PLATFORM" = linux ] && command -v script >/dev/null; then
  on_terminal() {
    script -qec "$(printf '%q ' "${TOOL[@]}" "$@") </dev/null" /dev/null >"$WORK/tty.log" || true
  }
  on_terminal write "$hex" --port sim
  grep -qF "$ESC[32m[" "$WORK/tty.log" || fail "no green bar on a terminal"
  on_terminal write "$hex" --port sim --refuse-code 0x40
  grep -qF "$ESC[1;31mDownload failed at Code address" "$WORK/tty.log" ||
    fail "the failure is not bold red on a terminal"
  NO_COLOR= on_terminal write "$hex" --port sim
  grep -qF "$ESC[32m[" "$WORK/tty.log" || fail "an empty NO_COLOR turned colours off"
  NO_COLOR=1 on_terminal write "$hex" --port sim --refuse-code 0x40
  ! grep -q "$ESC" "$WORK/tty.log" || fail "escape codes with NO_COLOR set"
  grep -q "(failed)" "$WORK/tty.log" || fail "the failed bar is not marked in words"
  echo "ok: colours on a terminal, none with NO_COLOR"
fi
