#!/usr/bin/env bash
# Where the output goes never cuts a write short: a pipe whose reader left in
# the middle of the write, or one that had no reader from the start, leaves
# the board written and the write's own exit status, for the text, --json,
# --quiet and trace outputs, for several boards at once and for watch. A
# closed terminal (SIGHUP) ends the write as Close does.
set -euo pipefail
E2E_DIR=$(cd "$(dirname "$0")" && pwd)
source "$E2E_DIR/lib.sh"
COMS=(COM61 COM62)

make_workdir
# Most of program memory, so that the output goes on long after the reader
# has left: hundreds of code frames, with the bytes a cooked line would mangle.
big=$WORK/big.hex
srec_cat -generate 0 0x7F00 -repeat-data 0x0A 0x0D 0x11 0x13 0x5A 0xC3 -o "$big" -intel
hex=$(tool_path "$big")

# closed_reader ARGS...: runs the tool with standard output and standard
# error on a pipe whose read end is already closed; prints its exit status
# (a negative one for a signal).
closed_reader() {
  python3 - "${TOOL[@]}" "$@" <<'EOF'
import os, subprocess, sys
read_end, write_end = os.pipe()
os.close(read_end)
# subprocess gives the child the default SIGPIPE action back, as a shell does.
done = subprocess.run(sys.argv[1:], stdin=subprocess.DEVNULL, stdout=write_end, stderr=write_end)
print(done.returncode)
EOF
}

# write_with_output NAME MODE ARGS...: writes the big file into boards of
# their own, one per COMS entry named by COUNT (default 1), with the output
# cut as MODE says, and checks that every board holds the file and that the
# tool exited 0.
#   stdout:N   standard output read by 'head -n N', standard error discarded
#   stderr:N   standard error read by 'head -n N', standard output discarded
#   closed     both on a pipe nobody reads
write_with_output() {
  local name=$1 mode=$2 count=${COUNT:-1} i status
  shift 2
  local ports=() pids=()
  for ((i = 0; i < count; i++)); do
    mkdir -p "$WORK/$name/$i"
    BOARD_COM=${COMS[$i]}
    start_board "$WORK/$name/$i"
    ports+=(--port "$BOARD_PORT")
    pids+=("$BOARD_PID")
  done
  BOARD_PID=
  case "$mode" in
    stdout:*)
      set +e
      run_tool write "$hex" "${ports[@]}" "$@" 2>/dev/null | head -n "${mode#stdout:}" >/dev/null
      status=${PIPESTATUS[0]}
      set -e
      ;;
    stderr:*)
      set +e
      { run_tool write "$hex" "${ports[@]}" "$@" 2>&1 >/dev/null; } | head -n "${mode#stderr:}" >/dev/null
      status=${PIPESTATUS[0]}
      set -e
      ;;
    closed)
      status=$(closed_reader write "$hex" "${ports[@]}" "$@")
      ;;
  esac
  for ((i = 0; i < count; i++)); do
    kill -TERM "${pids[$i]}" 2>/dev/null || true
    wait "${pids[$i]}" 2>/dev/null || true
  done
  [ "$status" = 0 ] || fail "$name: the write exited $status, not 0"
  for ((i = 0; i < count; i++)); do
    [ -s "$WORK/$name/$i/board.hex" ] || fail "$name: board $i left no memory dump"
    expect_board_holds "$big" "$WORK/$name/$i"
  done
  echo "ok: $name"
}

# The readers leave while code frames are still going out: after the first
# progress line of text, after 20 JSON objects (of hundreds), after 200 lines
# of trace (a code frame makes several).
write_with_output text_reader_leaves stderr:4
write_with_output json_reader_leaves stdout:20 --json
write_with_output trace_reader_leaves stderr:200 --trace
write_with_output quiet_no_reader closed --quiet
write_with_output text_no_reader closed
write_with_output json_no_reader closed --json
COUNT=2 write_with_output boards_json_reader_leaves stdout:10 --json
COUNT=2 write_with_output boards_text_no_reader closed

# zelvor watch: its writes' lines go to a reader that leaves after the first
# progress line; the write goes on, its outcome line comes, and Ctrl+C ends
# the watch as ever.
mkdir -p "$WORK/watch"
start_board "$WORK/watch"
watched=$WORK/watch/program.hex
cp "$big" "$watched"
"${TOOL[@]}" watch "$(tool_path "$watched")" --port "$BOARD_PORT" </dev/null \
  >"$WORK/watch/out.log" 2> >(head -n 4 >/dev/null) &
WATCHER=$!
CHILDREN+=("$WATCHER")
wait_for_text "$WORK/watch/out.log" "^Watching "
cat "$big" >"$watched"
wait_for_text "$WORK/watch/out.log" "^[0-9:]* written$"
status=0
kill -INT "$WATCHER"
wait "$WATCHER" || status=$?
[ "$status" = 0 ] || fail "watch: exited $status after its Ctrl+C, not 0"
stop_board
expect_board_holds "$big" "$WORK/watch"
echo "ok: watch_reader_leaves"

# A closed terminal hangs the tool up: the write ends as Close ends it (a
# frame in flight fails, or the transfer stops between frames), with its
# status and exit status, instead of being killed between two frames.
# (Windows has no hang-up signal; a closed console ends the process by its
# own rules.) The paced board keeps the write going for many seconds.
if [ "$PLATFORM" = linux ]; then
  mkdir -p "$WORK/hangup"
  start_board "$WORK/hangup" --paced
  "${TOOL[@]}" write "$hex" --port "$BOARD_PORT" </dev/null 2>"$WORK/hangup/err.log" &
  WRITER=$!
  CHILDREN+=("$WRITER")
  wait_for_text "$WORK/hangup/err.log" "Writing Program to Zelvor Board"
  kill -HUP "$WRITER"
  status=0
  wait "$WRITER" || status=$?
  last=$(tr '\r' '\n' <"$WORK/hangup/err.log" | grep -v '^$' | grep -v '%' | tail -n1)
  case "$status:$last" in
    "7:Download Cancelled" | "6:Download failed at Code address \$"*) ;;
    *) fail "hang-up: exit status $status and '$last', not the end of a Close" ;;
  esac
  echo "ok: hang-up ends the write as Close does ($last)"
fi
