#!/usr/bin/env bash
# --reset-command in place of a person at Reset: run once per board with the
# board's port in ZELVOR_PORT, after the reset pulse and before the handshake;
# a command that fails ends the write before any frame, with exit status 5
# and a reason that names it; Ctrl+C stops a command that does not end.
set -euo pipefail
E2E_DIR=$(cd "$(dirname "$0")" && pwd)
source "$E2E_DIR/lib.sh"
COMS=(COM41 COM42)

make_workdir
hex=$(tool_path "$EXAMPLES/eeprom_config.hex")
# Each command writes a file of its own: two commands appending to one file
# at the same moment can lose a line under Wine, whose appends are not atomic.
told_dir=$WORK/told
mkdir -p "$told_dir"

# Two boards, one command each, each told its own port.
PORTS=()
for i in 0 1; do
  mkdir -p "$WORK/b$i"
  BOARD_COM=${COMS[$i]}
  start_board "$WORK/b$i"
  PORTS+=("$BOARD_PORT")
  CHILDREN+=("$BOARD_PID")
done
BOARD_PID=
if [ "$PLATFORM" = windows ]; then
  record="echo %ZELVOR_PORT%>$(tool_path "$told_dir")\\told-%ZELVOR_PORT%.txt"
else
  record="echo \"\$ZELVOR_PORT\" >'$told_dir'/told-\"\$(basename \"\$ZELVOR_PORT\")\".txt"
fi
status=0
run_tool write "$hex" --port "${PORTS[0]}" --port "${PORTS[1]}" --reset-command "$record" \
  >/dev/null 2>"$WORK/two.log" || status=$?
[ "$status" = 0 ] || { cat "$WORK/two.log" >&2; fail "two boards with a reset command exited $status"; }
for pid in "${CHILDREN[@]}"; do
  kill -TERM "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
done
CHILDREN=()
for i in 0 1; do expect_board_holds "$EXAMPLES/eeprom_config.hex" "$WORK/b$i"; done
told=$(cat "$told_dir"/* | tr -d '\r ' | sort)
[ "$told" = "$(printf '%s\n' "${PORTS[@]}" | sort)" ] ||
  fail "the commands were told $(echo $told), expected ${PORTS[*]}"
echo "ok: one command per board, each with its port in ZELVOR_PORT"

# A command that fails: no frame, exit status 5, the command named in the reason.
BOARD_COM=${COMS[0]}
mkdir -p "$WORK/fail"
start_board "$WORK/fail"
if [ "$PLATFORM" = windows ]; then failing="exit /b 3"; else failing="exit 3"; fi
status=0
run_tool write "$hex" --port "$BOARD_PORT" --json --reset-command "$failing" \
  >"$WORK/fail.json" 2>"$WORK/fail.err" || status=$?
[ "$status" = 5 ] || { cat "$WORK/fail.json" "$WORK/fail.err" >&2; fail "exit status $status, expected 5"; }
result=$(tr -d '\r' <"$WORK/fail.json" | grep '"type":"result"')
grep -Fq "\"reason\":\"The reset command \\\"$failing\\\" failed: exit status 3\"" <<<"$result" ||
  fail "the result does not name the command and its status: $result"
grep -Fq '"frames_sent":{"code":0,"eeprom":0}' <<<"$result" || fail "frames went out: $result"
grep -Fq '"text":"Press Reset on the Zelvor Board"' "$WORK/fail.json" || fail "no prompt shown"
stop_board
grep -q ' 0 handshake(s)' "$WORK/fail/board.log" ||
  { cat "$WORK/fail/board.log" >&2; fail "the board was spoken to after the command failed"; }
echo "ok: a failing command ends the write before the handshake, exit 5"

# Ctrl+C while the command runs: the write is cancelled and the command stopped.
mkdir -p "$WORK/cancel"
start_board "$WORK/cancel"
started=$WORK/started
if [ "$PLATFORM" = windows ]; then
  waiting="echo x>$(tool_path "$started")& ping -n 600 127.0.0.1 >NUL"
else
  waiting="echo \$\$ >'$started.tmp' && mv '$started.tmp' '$started' && exec sleep 600"
fi
start_writer "$WORK/cancel.log" write "$hex" --port "$BOARD_PORT" --reset-command "$waiting"
deadline=$((SECONDS + 60))
until [ -s "$started" ] || ((SECONDS >= deadline)); do sleep 0.05; done
[ -s "$started" ] || fail "the reset command did not start"
expect_cancelled "$WORK/cancel.log"
if [ "$PLATFORM" = linux ]; then
  pid=$(cat "$started")
  if kill -0 "$pid" 2>/dev/null; then fail "the reset command outlived the write"; fi
fi
stop_board
echo "ok: Ctrl+C during the reset command"

# watch runs the command before each write it makes.
watched=$WORK/program.hex
cp "$EXAMPLES/blink.hex" "$watched"
watch_log=$WORK/watch-resets.log
if [ "$PLATFORM" = windows ]; then
  record="echo %ZELVOR_PORT%>>$(tool_path "$watch_log")"
else
  record="echo \"\$ZELVOR_PORT\" >>'$watch_log'"
fi
"${TOOL[@]}" watch "$(tool_path "$watched")" --port sim --settle 300 --reset-command "$record" \
  </dev/null >"$WORK/watch.out" 2>"$WORK/watch.err" &
WATCHER=$!
CHILDREN+=("$WATCHER")
wait_for_text "$WORK/watch.out" "^Watching " "$WORK/watch.err"
cat "$EXAMPLES/eeprom_config.hex" >"$watched"
wait_for_text "$WORK/watch.out" " written$" "$WORK/watch.err"
kill -INT "$WATCHER"
status=0
wait "$WATCHER" || status=$?
[ "$status" = 0 ] || { cat "$WORK/watch.err" >&2; fail "the watch exited $status"; }
[ "$(grep -c . "$watch_log")" = 1 ] || fail "the command ran $(grep -c . "$watch_log") times for one write"
echo "ok: watch runs the command for its write"
