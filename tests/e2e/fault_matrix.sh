#!/usr/bin/env bash
# Each way a write can go wrong, through the real serial code: the text the
# tool ends with, its exit status, that it ends at all, that the port is free
# again for the next write, and what reached the board.
set -euo pipefail
E2E_DIR=$(cd "$(dirname "$0")" && pwd)
BOARD_COM=COM26
source "$E2E_DIR/lib.sh"

# Long enough for a write that hangs to be told from a slow one under Wine.
NO_HANG=60

make_workdir
# Every frame follows the one before it, so a Ctrl+C taken at the next pump
# lands inside a frame; the bytes include those a cooked port would mangle.
contiguous=$WORK/contiguous.hex
srec_cat -generate 0 0x400 -repeat-data 0x0A 0x0D 0x11 0x13 0x5A -o "$contiguous" -intel
# Every frame is followed by empty cells: there a Ctrl+C lands between frames.
gapped=$WORK/gapped.hex
srec_cat -generate 0 0x40 -repeat-data 0x13 0x11 0x0D 0x0A \
  -generate 0x400 0x440 -repeat-data 0x21 -generate 0x800 0x840 -repeat-data 0x42 \
  -o "$gapped" -intel
# Five code frames (the relocated vector's included), then 256 EEPROM frames.
eeprom=$EXAMPLES/eeprom_config.hex

case_dir() {
  CASE=$WORK/case-$1
  mkdir -p "$CASE"
}

# write_now LOG ARGS...: the tool in the foreground; gives its exit status.
write_now() {
  local log=$1 status=0
  shift
  timeout "$NO_HANG" "${TOOL[@]}" "$@" </dev/null >/dev/null 2>"$log" || status=$?
  [ "$status" -ne 124 ] || fail "'$*' did not end within ${NO_HANG}s"
  return "$status"
}

# expect_write_fails TEXT ARGS...: FAILED_WITH is then its exit status.
expect_write_fails() {
  local text=$1
  shift
  FAILED_WITH=0
  write_now "$CASE/write.log" "$@" || FAILED_WITH=$?
  [ "$FAILED_WITH" -ne 0 ] || fail "'$*' succeeded"
  expect_last_status "$CASE/write.log" "$text"
}

# expect_exit STATUS: the failed write of the case ended with STATUS, as the
# table in docs/faults-and-reliability.md gives it.
expect_exit() {
  [ "$FAILED_WITH" -eq "$1" ] || fail "$(basename "$CASE"): exit status $FAILED_WITH, expected $1"
}

# expect_write_succeeds HEX: the next write through the board's port works.
expect_write_succeeds() {
  write_now "$CASE/again.log" write "$(tool_path "$1")" --port "$BOARD_PORT" ||
    { cat "$CASE/again.log" >&2; fail "the write after the fault failed"; }
  expect_last_status "$CASE/again.log" "Program Written Successfully"
}

# react_to FILE TEXT: returns as soon as FILE holds a line with TEXT, without
# starting a process on the way.
mkfifo "$WORK/never"
exec {NEVER}<>"$WORK/never"
react_to() {
  local line
  for _ in $(seq 3000); do
    while IFS= read -r line; do
      [[ $line == *"$2"* ]] && return
    done <"$1"
    read -r -t 0.005 -u "$NEVER" line || true
  done
  fail "'$2' never appeared in $(basename "$1")"
}

# interrupt_writer: Ctrl+C for the writer started last; waits for it to end.
interrupt_writer() {
  kill -INT "$WRITER" 2>/dev/null || fail "the writer had ended before its Ctrl+C"
  wait_for_writer
}

# wait_for_writer: the writer started last, interrupted, ends with a failure.
wait_for_writer() {
  local status=0
  for _ in $(seq $((NO_HANG * 10))); do
    kill -0 "$WRITER" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$WRITER" 2>/dev/null && fail "the writer did not end after Ctrl+C"
  wait "$WRITER" || status=$?
  [ "$status" -ne 0 ] || fail "an interrupted write exited 0"
  FAILED_WITH=$status
}

# expect_board HANDSHAKES CODE EEPROM REFUSED: the stopped board's summary.
expect_board() {
  local want="Simulated board: $1 handshake(s), $2 code frame(s), $3 EEPROM frame(s) accepted, $4 refused."
  grep -qF "$want" "$CASE/board.log" ||
    fail "the board says '$(grep '^Simulated board' "$CASE/board.log")', expected '$want'"
}

# expect_board_holds_part HEX CODE_END EEPROM_END: the stopped board holds
# what a correct write of HEX puts below CODE_END and at EEPROM offsets below
# EEPROM_END, and nothing else.
expect_board_holds_part() {
  local eeprom=()
  [ $(($3)) -eq 0 ] || eeprom=(0xF00000 $((0xF00000 + $3)))
  bash "$E2E_DIR/expected_image.sh" "$1" "$CASE/whole.hex"
  srec_cat "$CASE/whole.hex" -intel -crop 0 "$2" "${eeprom[@]}" -o "$CASE/expected.hex" -intel
  srec_cmp "$CASE/expected.hex" -intel "$CASE/board.hex" -intel >"$CASE/cmp.log" 2>&1 ||
    { cat "$CASE/cmp.log" >&2; fail "the board holds something else"; }
}

ok() { echo "ok: $*"; }

# fault_case NAME HEX TEXT "COUNTS" CODE_END EEPROM_END SAYS BOARD_FAULTS...: a
# write of HEX into a board with the faults ends with TEXT and exit status 6; the stopped board's
# summary gives COUNTS (expect_board's four numbers), its log says SAYS, and it
# holds what HEX puts below CODE_END and EEPROM_END ("-" for either of the last
# two: not looked at); a write straight after, into a sound board on the same
# port, succeeds.
fault_case() {
  local name=$1 hex=$2 text=$3 counts=$4 codeEnd=$5 eepromEnd=$6 says=$7
  shift 7
  case_dir "$name"
  start_board "$CASE" "$@"
  expect_write_fails "$text" write "$(tool_path "$hex")" --port "$BOARD_PORT"
  expect_exit 6
  stop_board
  # shellcheck disable=SC2086 # four numbers
  expect_board $counts
  if [ "$says" != - ]; then
    grep -qF "$says" "$CASE/board.log" || fail "the board did not say '$says'"
  fi
  [ "$codeEnd" = - ] || expect_board_holds_part "$hex" "$codeEnd" "$eepromEnd"
  start_board "$CASE"
  expect_write_succeeds "$hex"
  stop_board
}

# A board that never answers is no failure: only Ctrl+C ends the handshake.
case_dir silent-from-start
start_board "$CASE" --never-answer
start_writer "$CASE/write.log" write "$(tool_path "$contiguous")" --port "$BOARD_PORT"
interrupt_writer
expect_exit 7
expect_last_status "$CASE/write.log" "Download Cancelled"
stop_board
expect_board 0 0 0 0
start_board "$CASE"
expect_write_succeeds "$contiguous"
stop_board
ok "silent from the start: Ctrl+C, Download Cancelled"

fault_case silent-after-code "$contiguous" "Download failed at Code address \$00C0" \
  "1 2 0 0" 0x80 0 - --silent-after 2
ok "silent after two code frames"

fault_case silent-in-eeprom "$eeprom" "Download failed at Eeprom address \$0004" \
  "1 5 3 0" 0x8000 3 - --silent-after 8
ok "silent in the EEPROM phase"

fault_case refused-code "$contiguous" "Download failed at Code address \$00C0" \
  "1 2 0 1" 0x80 0 - --refuse-code 0x80
ok "refused code frame"

fault_case refused-eeprom "$eeprom" "Download failed at Eeprom address \$0020" \
  "1 5 31 1" 0x8000 0x1F - --refuse-eeprom 0x1F
ok "refused EEPROM frame"

case_dir zero-answers
start_board "$CASE" --zero-answers 3
write_now "$CASE/write.log" write "$(tool_path "$eeprom")" --port "$BOARD_PORT" ||
  { cat "$CASE/write.log" >&2; fail "a board answering 0x00 first was not written"; }
expect_last_status "$CASE/write.log" "Program Written Successfully"
expect_write_succeeds "$eeprom"
stop_board
expect_board 2 10 512 0
grep -qF "Handshakes answered with 0x00 first: 3." "$CASE/board.log" || fail "no 0x00 answers given"
expect_board_holds "$eeprom" "$CASE"
ok "handshake answered with 0x00 three times, then written"

# The board's side of the line goes halfway through a frame: under Wine the
# COM port's device goes with it.
fault_case vanish-in-code "$contiguous" "Download failed at Code address \$00C0" \
  "1 2 0 0" - - "the line was dropped in frame 3" --vanish-in-frame 3
ok "port gone inside a code frame"

fault_case vanish-in-eeprom "$eeprom" "Download failed at Eeprom address \$0002" \
  "1 5 1 0" - - - --vanish-in-frame 7
ok "port gone inside an EEPROM frame"

# Wine does not enforce exclusive opens of COM ports.
if [ "$PLATFORM" = linux ]; then
  case_dir held
  start_board "$CASE"
  flock --exclusive --no-fork "$BOARD_PATH" sleep "$NO_HANG" &
  HOLDER=$!
  CHILDREN+=("$HOLDER")
  for _ in $(seq 200); do
    flock --exclusive --nonblock "$BOARD_PATH" true 2>/dev/null || break
    sleep 0.05
  done
  expect_write_fails "Problem Opening Port $BOARD_PORT" write "$contiguous" --port "$BOARD_PORT"
  expect_exit 4
  expect_reason "$CASE/write.log" "in use by another program"
  kill "$HOLDER"
  wait "$HOLDER" 2>/dev/null || true
  expect_write_succeeds "$contiguous"
  stop_board
  expect_board 1 17 0 0
  ok "port held by another program"
fi

# Ctrl+C while the board answers the handshake with 0x00 keeps it going.
case_dir ctrl-c-handshake
start_board "$CASE" --zero-answers 1000000
start_writer "$CASE/write.log" write "$(tool_path "$contiguous")" --port "$BOARD_PORT"
interrupt_writer
expect_last_status "$CASE/write.log" "Download Cancelled"
stop_board
expect_board 0 0 0 0
start_board "$CASE"
expect_write_succeeds "$contiguous"
stop_board
ok "Ctrl+C during the handshake"

# The board holds back the answer to a chosen frame and, at that moment,
# sends the writer its Ctrl+C itself, so that the script's own speed does not
# decide where it lands. It is taken at the writer's first pump after that
# answer: on an empty cell when the next frame is not yet begun, after the
# first byte of the next frame otherwise. Either way the held frame itself is
# answered.
# ctrl_c_at_pause FRAMES HEX: the write, interrupted at the pause.
ctrl_c_at_pause() {
  local pid_file=$CASE/writer.pid
  rm -f "$pid_file"
  start_board "$CASE" --pause-after "$1" --interrupt-at-pause "$pid_file"
  # The writer's ID is in the file before the writer runs: exec keeps it.
  bash -c 'echo $$ >"$0" && exec "$@"' "$pid_file" "${TOOL[@]}" \
    write "$(tool_path "$2")" --port "$BOARD_PORT" </dev/null 2>"$CASE/write.log" &
  WRITER=$!
  CHILDREN+=("$WRITER")
  react_to "$CASE/board.log" "interrupted process $WRITER"
  wait_for_writer
}

case_dir ctrl-c-between-code-frames
ctrl_c_at_pause 2 "$gapped"
expect_exit 7
expect_last_status "$CASE/write.log" "Download Cancelled"
expect_write_succeeds "$gapped"
stop_board
expect_board 2 6 0 0
ok "Ctrl+C between code frames"

case_dir ctrl-c-inside-code-frame
ctrl_c_at_pause 2 "$contiguous"
expect_exit 6
expect_last_status "$CASE/write.log" "Download failed at Code address \$00C0"
stop_board
expect_board 1 2 0 0
expect_board_holds_part "$contiguous" 0x80 0
start_board "$CASE"
expect_write_succeeds "$contiguous"
stop_board
ok "Ctrl+C inside a code frame"

case_dir ctrl-c-inside-eeprom-frame
ctrl_c_at_pause 8 "$eeprom"
expect_exit 6
expect_last_status "$CASE/write.log" "Download failed at Eeprom address \$0004"
expect_write_succeeds "$eeprom"
stop_board
expect_board 2 10 259 0
ok "Ctrl+C inside an EEPROM frame"

# The file changes while the board answers the handshake with 0x00, after the
# check pass and before the load pass: both passes read the one copy taken
# before the check, so the board gets the file as it was then.
# change_between_passes HOW: removed, replaced or shortened.
change_between_passes() {
  local file=$CASE/program.hex
  cp "$contiguous" "$file"
  start_board "$CASE" --zero-answers 15
  start_writer "$CASE/write.log" write "$(tool_path "$file")" --port "$BOARD_PORT"
  case $1 in
    removed) rm "$file" ;;
    replaced)
      srec_cat -generate 0 0x400 -repeat-data 0x77 -o "$file.new" -intel
      mv "$file.new" "$file"
      ;;
    shortened) truncate --size=100 "$file" ;;
  esac
  local status=0
  for _ in $(seq $((NO_HANG * 10))); do
    kill -0 "$WRITER" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$WRITER" 2>/dev/null && fail "the writer did not end"
  wait "$WRITER" || status=$?
  [ "$status" -eq 0 ] || fail "a write of the file as read exited $status"
  expect_last_status "$CASE/write.log" "Program Written Successfully"
  stop_board
  expect_board 1 17 0 0
  expect_board_holds "$contiguous" "$CASE"
}

case_dir file-removed
change_between_passes removed
ok "HEX file removed between the passes: written as read"

case_dir file-replaced
change_between_passes replaced
ok "HEX file replaced between the passes: written as read"

case_dir file-shortened
change_between_passes shortened
ok "HEX file shortened between the passes: written as read"
