#!/usr/bin/env bash
# 'write --json' as an IDE reads it: standard output holds JSON objects only,
# one a line, whatever the outcome, and the last is the result, whose exit
# status is the process's own.
set -euo pipefail
E2E_DIR=$(cd "$(dirname "$0")" && pwd)
BOARD_COM=COM39
source "$E2E_DIR/lib.sh"

make_workdir
hex=$(tool_path "$EXAMPLES/eeprom_config.hex")
printf ':00000001FF\n\n' >"$WORK/blank-line.hex"

# check_events OUT STATUS OUTCOME FAILURE [SENT]: the objects in OUT, from a
# write that exited with STATUS, are well formed and end with a result of
# OUTCOME whose failure is FAILURE ("" for none) and, when given, whose
# frames_sent is SENT ("code eeprom").
check_events() {
  python3 - "$@" <<'EOF' || fail "events, last lines: $(tail -n3 "$1")"
import json, sys

out, status, outcome, failure = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
sent = sys.argv[5] if len(sys.argv) > 5 else None
# Standard output in text mode ends Windows lines with CR LF.
lines = open(out, "rb").read().decode("utf-8").split("\n")
assert lines[-1] == "", "the last line is unfinished"
events = [json.loads(line) for line in lines[:-1]]
assert events, "no events"
kinds = {"status", "reason", "progress", "port", "warning", "note", "result"}
for event in events:
    assert isinstance(event, dict) and event.get("type") in kinds, event
results = [e for e in events if e["type"] == "result"]
assert len(results) == 1 and events[-1] is results[0], "the result is not the one last object"
positions = {}
for event in events:
    if event["type"] != "progress":
        continue
    phase = event["phase"]
    assert phase in ("code", "eeprom"), event
    assert 0 <= event["percent"] <= 100, event
    assert 0 <= event["position"] <= event["maximum"], event
    assert event["position"] > positions.get(phase, -1), "progress went back: %s" % event
    positions[phase] = event["position"]
result = results[0]
assert result["exit_status"] == status, "exit status %d, result says %s" % (status, result)
assert result["success"] == (status == 0), result
assert result["outcome"] == outcome, result
assert result["failure"] == (failure or None), result
assert isinstance(result["seconds"], (int, float)) and result["seconds"] >= 0, result
if sent is not None:
    code, eeprom = map(int, sent.split())
    assert result["frames_sent"] == {"code": code, "eeprom": eeprom}, result
if status == 0:
    # A full write ends both phases at the gauge's end.
    finals = {e["phase"]: e["percent"] for e in events if e["type"] == "progress"}
    assert finals == {"code": 100, "eeprom": 100}, finals
if failure:
    texts = [e["text"] for e in events if e["type"] == "status"]
    assert texts and texts[-1] == failure, texts
EOF
}

# expect_events STATUS OUTCOME FAILURE SENT ARGS...: 'write ARGS... --json'
# exits with STATUS and its events check out.
expect_events() {
  local expected=$1 outcome=$2 failure=$3 sent=$4 status=0
  shift 4
  run_tool write "$@" --json >"$WORK/out.json" 2>"$WORK/err.log" || status=$?
  [ "$status" -eq "$expected" ] || fail "'write $* --json' exited $status, expected $expected"
  check_events "$WORK/out.json" "$status" "$outcome" "$failure" "$sent"
  echo "ok: $outcome${failure:+: $failure}"
}

expect_events 0 written "" "5 256" "$hex" --port sim
grep -q "256 EEPROM frame(s) accepted" "$WORK/err.log" ||
  fail "the simulated board's report is not on standard error"
# A real build's configuration and ID words: one note first, no warning.
python3 -c '
import json, sys
events = [json.loads(line) for line in open(sys.argv[1])]
said = [e["type"] for e in events if e["type"] in ("note", "warning")]
assert said == ["note"] and events[0]["type"] == "note", said
assert " 0x200000-0x30000D " in events[0]["text"], events[0]
' "$WORK/out.json" || fail "not one note for the configuration words: $(head -n2 "$WORK/out.json")"
expect_events 3 file "Cannot Read HEX File" "0 0" "$(tool_path "$WORK/missing.hex")" --port sim
expect_events 3 file "Invalid HEX file length" "0 0" "$(tool_path "$WORK/blank-line.hex")" --port sim
if [ "$PLATFORM" = windows ]; then
  [ ! -e "$(com_link "$BOARD_COM")" ] || fail "$BOARD_COM exists in the prefix"
  expect_events 4 port "Problem Opening Port $BOARD_COM" "0 0" "$hex" --port "$BOARD_COM"
else
  expect_events 4 port "Problem Opening Port /dev/zelvor-no-such-port" "0 0" \
    "$hex" --port /dev/zelvor-no-such-port
  python3 -c '
import json, sys
reasons = [e["text"] for e in map(json.loads, open(sys.argv[1])) if e["type"] == "reason"]
assert reasons == ["No such file or directory"], reasons
' "$WORK/out.json" || fail "no reason object under the port failure"
  # No board in an empty sysfs: the search's failure is a result too.
  mkdir -p "$WORK/sys"
  ZELVOR_SYSFS_ROOT=$WORK/sys expect_events 5 no_board "Cannot find the Zelvor Board" "0 0" "$hex"
fi
expect_events 5 no_board "Invalid Response from Zelvor Board" "0 0" "$hex" --port sim --bad-handshake
expect_events 6 refused "Download failed at Code address \$0040" "1 0" "$hex" --port sim --refuse-code 0
expect_events 6 refused "Download failed at Eeprom address \$0020" "5 32" \
  "$hex" --port sim --refuse-eeprom 0x1F

# Ctrl+C while a silent board is asked for its handshake (under Wine, SIGINT
# reaches the console's control handler). Started directly, not through a
# function: a background subshell would ignore the Ctrl+C.
"${TOOL[@]}" write "$hex" --port sim --never-answer --json </dev/null >"$WORK/out.json" 2>/dev/null &
WRITER=$!
CHILDREN+=("$WRITER")
wait_for_text "$WORK/out.json" '"text":"Press Reset on the Zelvor Board"'
kill -INT "$WRITER"
status=0
wait "$WRITER" || status=$?
check_events "$WORK/out.json" "$status" cancelled "Download Cancelled" "0 0"
echo "ok: cancelled"
