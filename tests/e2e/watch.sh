#!/usr/bin/env bash
# zelvor watch as a build drives it: the file rewritten in place, replaced by
# a rename, written in several steps, and once broken; every write goes into
# one simulated board that lives as long as the watch, and Ctrl+C ends it.
set -euo pipefail
E2E_DIR=$(cd "$(dirname "$0")" && pwd)
source "$E2E_DIR/lib.sh"

make_workdir
hex=$WORK/program.hex
cp "$EXAMPLES/blink.hex" "$hex"

# start_watcher ARGS...: zelvor watch in the background, until it watches;
# sets WATCHER. Its own lines go to $WORK/out.log, the writes' to err.log.
start_watcher() {
  # The logs of a watch before must not pass for this one's.
  rm -f "$WORK/out.log" "$WORK/err.log"
  # Started directly, not through a function, so that the Ctrl+C reaches it.
  "${TOOL[@]}" watch "$(tool_path "$hex")" "$@" </dev/null >"$WORK/out.log" 2>"$WORK/err.log" &
  WATCHER=$!
  CHILDREN+=("$WATCHER")
  wait_for_text "$WORK/out.log" "^Watching " "$WORK/err.log"
}

# The outcome line of every write so far, without its time stamp.
outcomes() {
  tr -d '\r' <"$WORK/out.log" | sed -n 's/^[0-9][0-9]:[0-9][0-9]:[0-9][0-9] //p'
}

# wait_for_outcomes N: until N writes have ended.
wait_for_outcomes() {
  for _ in $(seq 600); do
    [ "$(outcomes | wc -l)" -ge "$1" ] && return
    sleep 0.1
  done
  cat "$WORK/out.log" "$WORK/err.log" >&2
  fail "$1 write(s) expected, $(outcomes | wc -l) seen"
}

# stop_watcher STATUS: Ctrl+C ends the watch with exit status STATUS.
stop_watcher() {
  local status=0
  kill -INT "$WATCHER"
  wait "$WATCHER" || status=$?
  [ "$status" -eq "$1" ] || { cat "$WORK/err.log" >&2; fail "the watch exited $status, expected $1"; }
}

# Far above any stall a busy machine gives the steps below, which come 50 ms apart.
settle_ms=3000
start_watcher --port sim --settle "$settle_ms"

cat "$EXAMPLES/control_bytes.hex" >"$hex"
wait_for_outcomes 1
echo "ok: a write in place"

cp "$EXAMPLES/eeprom_config.hex" "$WORK/program.hex.tmp"
mv "$WORK/program.hex.tmp" "$hex"
wait_for_outcomes 2
echo "ok: a replacement by rename"

# A build writing the file in four steps, well within the settle time: a write
# of any step but the last would read a file without its end record. The gaps
# the steps really had are kept, so a stall longer than the settle time is
# named as such rather than taken for a fault of the watch.
: >"$hex"
lines=$(wc -l <"$EXAMPLES/blink.hex")
longest_gap=0
last_step=$(date +%s%N)
for first in $(seq 1 $(((lines + 3) / 4)) "$lines"); do
  sed -n "${first},$((first + (lines + 3) / 4 - 1))p" "$EXAMPLES/blink.hex" >>"$hex"
  now=$(date +%s%N)
  gap=$(((now - last_step) / 1000000))
  ((gap > longest_gap)) && longest_gap=$gap
  last_step=$now
  sleep 0.05
done
cmp -s "$hex" "$EXAMPLES/blink.hex" || fail "the steps did not make the whole file"
((longest_gap < settle_ms)) ||
  fail "the machine stalled ${longest_gap} ms between two steps, beyond the ${settle_ms} ms settle time"
wait_for_outcomes 3

# A broken file fails its write, and the watch goes on.
printf ':00000001FF\n\n' >"$hex"
wait_for_outcomes 4
cp "$EXAMPLES/blink.hex" "$hex"
wait_for_outcomes 5
stop_watcher 0

expected=$'written\nwritten\nwritten\nInvalid HEX file length\nwritten'
[ "$(outcomes)" = "$expected" ] ||
  fail "the writes ended with '$(outcomes | paste -sd'|')', expected '${expected//$'\n'/|}'"
echo "ok: a write made in steps is written once; a failed write does not end the watch"
# Of the five writes only the real build with configuration words says
# something before it starts: one note line, no warning.
[ "$(grep -c '^note: ' "$WORK/err.log")" -eq 1 ] && ! grep -q '^warning: ' "$WORK/err.log" ||
  { cat "$WORK/err.log" >&2; fail "not one note and no warning"; }
echo "ok: one note for the configuration words"
# The broken file fails before the port is opened: four writes reached the board.
grep -q "^Simulated board: 4 handshake(s)" <(tr -d '\r' <"$WORK/out.log") ||
  { cat "$WORK/out.log" >&2; fail "the board did not see four writes"; }
echo "ok: Ctrl+C while waiting ends the watch with 0 and the board holds four writes"

# Ctrl+C while a write waits for the board cancels it and ends the watch.
start_watcher --port sim --settle 0 --never-answer
touch "$hex"
wait_for_text "$WORK/err.log" "Press Reset on the Zelvor Board" "$WORK/out.log"
stop_watcher 7
expect_last_status "$WORK/err.log" "Download Cancelled"
[ "$(outcomes)" = "Download Cancelled" ] || fail "the cancelled write ended with '$(outcomes)'"
echo "ok: Ctrl+C during a write cancels it and ends the watch"

status=0
run_tool watch "$(tool_path "$WORK/missing/program.hex")" --port sim 2>"$WORK/err.log" >/dev/null ||
  status=$?
[ "$status" -eq 3 ] || fail "a file in a missing folder gave exit status $status, expected 3"
grep -q "Cannot Watch the Folder of" "$WORK/err.log" || fail "no reason for a missing folder"
echo "ok: a missing folder"
