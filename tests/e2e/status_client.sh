#!/usr/bin/env bash
# 'zelvor status' following real loader runs: one that writes an example into
# the simulated board and closes by itself, and one left open whose packets
# are fetched by index. Called as: status_client.sh EXAMPLES ZELVOR WINE
# ZELVOR_EXE LOADER_EXE.
set -euo pipefail
E2E_DIR=$(cd "$(dirname "$0")" && pwd)
BOARD_COM=COM24
source "$E2E_DIR/lib.sh"
LOADER_EXE=$5
[ "$PLATFORM" = windows ] || fail "the status channel needs Wine"

make_workdir
hex="$EXAMPLES/blink.hex"

# json_events LOG: the events of a --json log, one word each.
json_events() {
  python3 -c '
import json, sys
for line in open(sys.argv[1]):
    event = json.loads(line)
    print(event["type"] + ("=" + event["text"] if "text" in event else ""))
' "$1"
}

# A client that follows from before the first loader starts until Ctrl+C.
"$WINE" "$ZELVOR_EXE" status --json </dev/null >"$WORK/follow.log" 2>"$WORK/follow.err" &
follower=$!
CHILDREN+=("$follower")
wait_for_text "$WORK/follow.log" '"listening"' "$WORK/follow.err"

start_board "$WORK"
offer_board "$BOARD_PORT"
"$WINE" "$LOADER_EXE" "$(tool_path "$hex")" </dev/null >/dev/null 2>&1 ||
  fail "the loader did not end with 0 after writing $(basename "$hex")"
stop_board
expect_board_holds "$hex" "$WORK"
wait_for_text "$WORK/follow.log" server_stopped
events=$(json_events "$WORK/follow.log" | tr '\n' ' ')
case "$events" in
  "listening server_started accepted "*"server_stopped ") ;;
  *) fail "the client saw: $events" ;;
esac
echo "ok: the client followed a write: $events"

# A loader left open: its first display's two packets, fetched by index.
"$WINE" "$LOADER_EXE" </dev/null >/dev/null 2>&1 &
loader=$!
CHILDREN+=("$loader")
wait_for_text "$WORK/follow.log" '"server_started".*'
run_tool status --json --fetch 0 --fetch 1 --fetch 2 --fetch 512 >"$WORK/fetch.log" 2>"$WORK/fetch.err" ||
  fail "the fetch failed: $(cat "$WORK/fetch.err")"
fetched=$(json_events "$WORK/fetch.log" | grep '^entry' | tr '\n' ' ')
[ "$fetched" = "entry=[loader]on entry=[loader]on entry= entry= " ] ||
  fail "fetched: $fetched"
echo "ok: fetched $fetched"

# Closed the way the task bar closes it.
"$WINE" taskkill /IM "$(basename "$LOADER_EXE")" >/dev/null 2>&1 || true
wait "$loader" || fail "the loader ended with $?"
kill -INT "$follower"
wait "$follower" || true
[ "$(json_events "$WORK/follow.log" | grep -c '^server_stopped')" -eq 2 ] ||
  fail "the client missed an end: $(json_events "$WORK/follow.log" | tr '\n' ' ')"
echo "ok: the client saw both loaders end"

# Without a loader, a fetch says so.
if run_tool status --fetch 0 >/dev/null 2>"$WORK/none.err"; then
  fail "a fetch without a loader succeeded"
fi
grep -q "no loader is running" "$WORK/none.err" || fail "$(cat "$WORK/none.err")"
echo "ok: no loader is running"
