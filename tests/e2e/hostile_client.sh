#!/usr/bin/env bash
# No local program can stall the loader: a program that holds the status
# block's mutex for good and asks for a packet every few milliseconds while
# the loader writes leaves the write as it is (the board holds the file, the
# loader ends with 0), and costs it little time: the figures are printed. And
# 'zelvor status' never passes off the text that program planted in the block
# as an entry. Called as: hostile_client.sh EXAMPLES ZELVOR WINE ZELVOR_EXE
# LOADER_EXE HOSTILE_EXE.
set -euo pipefail
E2E_DIR=$(cd "$(dirname "$0")" && pwd)
BOARD_COM=COM63
source "$E2E_DIR/lib.sh"
LOADER_EXE=$5
HOSTILE_EXE=$6
[ "$PLATFORM" = windows ] || fail "the status channel needs Wine"

make_workdir
# Enough code frames for a write of a few seconds on a paced board.
hex=$WORK/program.hex
srec_cat -generate 0 0x3000 -repeat-data 0x0A 0x0D 0x11 0x13 0x5A 0xC3 -o "$hex" -intel
# A hang guard only: a loader that waits for the mutex on each request may
# never finish under the flood.
LOADER_LIMIT=240
FLOOD_INTERVAL_MS=5

now() { date +%s.%N; }

# start_hostile NAME: the hostile program, holding the mutex once its log says
# so; sets HOSTILE_LOG.
start_hostile() {
  HOSTILE_LOG=$WORK/$1.log
  "$WINE" "$HOSTILE_EXE" "$(tool_path "$HOSTILE_LOG")" "$FLOOD_INTERVAL_MS" </dev/null \
    >/dev/null 2>&1 &
  CHILDREN+=("$!")
  wait_for_text "$HOSTILE_LOG" '^holding'
}

# timed_write NAME: the loader writes the file into a paced board of its own
# and ends by itself; checks the outcome, sets SECONDS_TAKEN.
timed_write() {
  local dir=$WORK/$1 start status=0
  mkdir -p "$dir"
  start_board "$dir" --paced
  offer_board "$BOARD_PORT"
  start=$(now)
  timeout "$LOADER_LIMIT" "$WINE" "$LOADER_EXE" "$(tool_path "$hex")" </dev/null >/dev/null 2>&1 ||
    status=$?
  SECONDS_TAKEN=$(python3 -c "import sys; print(f'{float(sys.argv[2]) - float(sys.argv[1]):.3f}')" \
    "$start" "$(now)")
  stop_board
  [ "$status" -ne 124 ] || fail "$1: the write had not ended after $LOADER_LIMIT s"
  [ "$status" -eq 0 ] || fail "$1: the loader ended with $status"
  expect_board_holds "$hex" "$dir"
  echo "ok: $1 written in $SECONDS_TAKEN s"
}

timed_write undisturbed
undisturbed=$SECONDS_TAKEN

start_hostile flood
timed_write flooded
flooded=$SECONDS_TAKEN
wait_for_text "$HOSTILE_LOG" '^requests '
requests=$(sed -n 's/^requests //p' "$HOSTILE_LOG" | tr -d '\r')
[ "$requests" -gt 0 ] || fail "the hostile program posted no request during the write"
python3 - "$undisturbed" "$flooded" "$requests" <<'EOF'
import sys
undisturbed, flooded, requests = float(sys.argv[1]), float(sys.argv[2]), int(sys.argv[3])
extra = (flooded - undisturbed) * 1000 / requests
print(f"figures: undisturbed {undisturbed:.2f} s, with {requests} requests under a held mutex "
      f"{flooded:.2f} s: {extra:+.2f} ms a request")
EOF

# A loader left open; the hostile program holds the mutex with its own text
# in the block. An entry asked for is said to be unfetched, never the text.
"$WINE" "$LOADER_EXE" </dev/null >/dev/null 2>&1 &
loader=$!
CHILDREN+=("$loader")
"$WINE" "$ZELVOR_EXE" status --json </dev/null >"$WORK/follow.log" 2>"$WORK/follow.err" &
follower=$!
CHILDREN+=("$follower")
wait_for_text "$WORK/follow.log" '"accepted"' "$WORK/follow.err"
start_hostile holder
status=0
run_tool status --json --fetch 0 >"$WORK/held.log" 2>"$WORK/held.err" || status=$?
[ "$status" -eq 1 ] || fail "a fetch under a held mutex exited $status: $(cat "$WORK/held.log")"
grep -q planted "$WORK/held.log" && fail "the planted text was taken for an entry: $(cat "$WORK/held.log")"
python3 - "$WORK/held.log" <<'EOF' || fail "unexpected output: $(cat "$WORK/held.log")"
import json, sys
entries = [e for e in map(json.loads, open(sys.argv[1])) if e["type"] == "entry"]
assert len(entries) == 1 and entries[0]["fetched"] is False and "text" not in entries[0], entries
EOF
echo "ok: an entry under a held mutex is said to be unfetched"

# The holder gone, its mutex abandoned: the entry is had again.
"$WINE" taskkill /F /IM "$(basename "$HOSTILE_EXE")" >/dev/null 2>&1 || true
run_tool status --json --fetch 0 >"$WORK/free.log" 2>"$WORK/free.err" ||
  fail "the fetch after the holder went failed: $(cat "$WORK/free.log" "$WORK/free.err")"
grep -q '"entry","index":0,"fetched":true,"text":"\[loader\]on"' "$WORK/free.log" ||
  fail "after the holder went: $(cat "$WORK/free.log")"
echo "ok: fetched again once the holder went"

"$WINE" taskkill /IM "$(basename "$LOADER_EXE")" >/dev/null 2>&1 || true
wait "$loader" || true
kill -INT "$follower"
wait "$follower" || true
