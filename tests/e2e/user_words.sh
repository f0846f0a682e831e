#!/usr/bin/env bash
# What a user reads, case by case through the command line: the reason under a
# failure where inspect would give one, nothing of a simulated board that was
# never touched, the time-out as the headline, the port named as the user
# named it, usage errors of two lines with the option meant, and the help of
# one command.
set -euo pipefail
E2E_DIR=$(cd "$(dirname "$0")" && pwd)
source "$E2E_DIR/lib.sh"

make_workdir
hex=$(tool_path "$EXAMPLES/blink.hex")
printf ':00000001FF\nnot a record\n' >"$WORK/line2.hex"
mkdir "$WORK/folder.hex"

# run_case STATUS ARGS...: runs the tool, which must exit with STATUS; its
# standard output and error are left in $WORK/out.log and $WORK/err.log with
# carriage returns taken out.
run_case() {
  local want=$1 status=0
  shift
  run_tool "$@" >"$WORK/out.raw" 2>"$WORK/err.raw" || status=$?
  tr -d '\r' <"$WORK/out.raw" >"$WORK/out.log"
  tr -d '\r' <"$WORK/err.raw" >"$WORK/err.log"
  [ "$status" -eq "$want" ] ||
    { cat "$WORK/err.log" >&2; fail "'$*' exited $status, expected $want"; }
}

# The lines of err.log in order, each an extended regular expression matched
# against the whole line, every other line allowed between them.
lines_in_order() {
  python3 - "$WORK/err.log" "$@" <<'EOF' || { cat "$WORK/err.log" >&2; fail "$CASE: lines not in order: ${*}"; }
import re, sys
lines = open(sys.argv[1], encoding="utf-8", errors="replace").read().split("\n")
at = 0
for want in sys.argv[2:]:
    while at < len(lines) and not re.fullmatch(want, lines[at]):
        at += 1
    if at == len(lines):
        sys.exit(1)
    at += 1
EOF
}

# json_result FIELD: that field of the JSON result object on out.log.
json_result() {
  python3 -c '
import json, sys
for line in open(sys.argv[1]):
    event = json.loads(line)
    if event["type"] == "result":
        value = event[sys.argv[2]]
        print("null" if value is None else value)
' "$WORK/out.log" "$1"
}

# A file that cannot be written: the engine's status, the reason under it,
# and no summary of a board the write never reached.
# case | file | status text | the reason's line
file_cases=(
  "missing|$WORK/missing.hex|Cannot Read HEX File|  [^ ].*"
  "folder|$WORK/folder.hex|Cannot Read HEX File|  [^ ].*"
  "malformed|$WORK/line2.hex|Invalid HEX file structure|  at line 2"
)
if [ "$PLATFORM" = linux ]; then
  ln -s loop.hex "$WORK/loop.hex"
  file_cases+=("symlink loop|$WORK/loop.hex|Cannot Read HEX File|  Too many levels of symbolic links")
  if [ "$(id -u)" -ne 0 ]; then
    cp "$EXAMPLES/blink.hex" "$WORK/locked.hex"
    chmod 000 "$WORK/locked.hex"
    file_cases+=("no permission|$WORK/locked.hex|Cannot Read HEX File|  Permission denied")
  fi
fi
for row in "${file_cases[@]}"; do
  IFS='|' read -r CASE file text reason <<<"$row"
  run_case 3 write "$(tool_path "$file")" --port sim
  lines_in_order "$text" "$reason"
  ! grep -q "Simulated board" "$WORK/out.log" || fail "$CASE: a summary of the untouched board"
  run_case 3 write "$(tool_path "$file")" --port sim --json
  got=$(json_result reason)
  [[ $got =~ ^${reason#  }$ ]] || fail "$CASE: JSON reason '$got', expected '${reason#  }'"
  [ "$(json_result outcome)" = file ] || fail "$CASE: JSON outcome $(json_result outcome)"
  # Refused before the write by --strict: the same failure and reason.
  run_case 3 write "$(tool_path "$file")" --port sim --json --strict
  [ "$(json_result failure)" = "$text" ] || fail "$CASE: --strict JSON failure $(json_result failure)"
  got=$(json_result reason)
  [[ $got =~ ^${reason#  }$ ]] || fail "$CASE: --strict JSON reason '$got', expected '${reason#  }'"
  echo "ok: $CASE: '$text' with its reason, in text and JSON, with and without --strict"
done

# A handshake that ran out of --timeout: the time-out first, the cancel after.
CASE=timeout
run_case 5 write "$hex" --port sim --never-answer --timeout 1
lines_in_order "No answer from the Zelvor Board within 1 s" "Download Cancelled"
run_case 5 write "$hex" --port sim --never-answer --timeout 1 --json
[ "$(json_result outcome)" = timed_out ] || fail "timeout: JSON outcome $(json_result outcome)"
[ "$(json_result failure)" = "No answer from the Zelvor Board within 1 s" ] ||
  fail "timeout: JSON failure $(json_result failure)"
echo "ok: a time-out is the headline, and JSON's outcome says timed_out"

# --port sim is sim, in the messages and in every JSON object.
CASE="port sim"
run_case 0 write "$hex" --port sim --json
python3 -c '
import json, sys
ports = {json.loads(line).get("port") for line in open(sys.argv[1])}
assert ports == {"sim"}, ports
' "$WORK/out.log" || fail "port sim: JSON names the port otherwise"
run_case 0 write "$hex" --port sim --trace
grep -q '^ *[0-9]* open sim$' "$WORK/err.log" || fail "port sim: the trace opens another name"
echo "ok: --port sim is named sim"

# A usage error: one line of what is wrong, one of where to look.
# case | arguments, split on spaces | first line | second line
usage_cases=(
  "near miss|write x.hex --prot sim|zelvor: unknown option '--prot' (did you mean --port?)|See 'zelvor write --help' for its options."
  "command near miss|wirte x.hex|zelvor: unknown command 'wirte' (did you mean write?)|See 'zelvor --help' for the commands."
  "missing value|write x.hex --timeout|zelvor: --timeout needs SECONDS: a number of seconds, more than 0 and at most 86400|See 'zelvor write --help' for its options."
  "out of range|watch x.hex --timeout=86401|zelvor: --timeout needs a number of seconds, more than 0 and at most 86400, not '86401'|See 'zelvor watch --help' for its options."
  "hexadecimal seconds|write x.hex --timeout 0x1|zelvor: --timeout needs a number of seconds, more than 0 and at most 86400, not '0x1'|See 'zelvor write --help' for its options."
  "another command's option|inspect x.hex --settle 5|zelvor: inspect takes no --settle (watch does)|See 'zelvor inspect --help' for its options."
)
for row in "${usage_cases[@]}"; do
  IFS='|' read -r CASE args first second <<<"$row"
  read -ra argv <<<"$args"
  run_case 2 "${argv[@]}"
  [ "$(cat "$WORK/err.log")" = "$first"$'\n'"$second" ] ||
    { cat "$WORK/err.log" >&2; fail "$CASE: not the two lines expected"; }
  [ ! -s "$WORK/out.log" ] || fail "$CASE: printed on standard output"
  echo "ok: usage error: $CASE"
done

# After --, a file may be named like an option.
CASE="--"
cp "$EXAMPLES/blink.hex" "$WORK/--port"
(cd "$WORK" && run_case 0 write --port sim -- --port)
grep -qx "Program Written Successfully" "$WORK/err.log" || fail "--: the file --port was not written"
echo "ok: -- ends the options"

# write --help is write's options; the tool's help lists the commands.
run_case 0 write --help
grep -q -- "--timeout SECONDS" "$WORK/out.log" || fail "write --help lacks --timeout"
! grep -q -- "--settle\|--fetch\|--dump" "$WORK/out.log" || fail "write --help shows other commands' options"
run_case 0 --help
grep -qx "  write  *[a-z].*" "$WORK/out.log" || fail "--help has no line for write"
grep -q "zelvor COMMAND --help" "$WORK/out.log" || fail "--help does not point to a command's help"
! grep -q -- "--refuse-code" "$WORK/out.log" || fail "--help lists every option"
echo "ok: help of the tool and of a command"

if [ "$PLATFORM" = linux ]; then
  # On a terminal the first thing is the first status, not an empty bar.
  script -qec "$(printf '%q ' "${TOOL[@]}" write "$hex" --port sim) </dev/null" /dev/null \
    >"$WORK/tty.log" || true
  head -c 17 "$WORK/tty.log" | grep -qx "Scanning HEX File" ||
    { od -c "$WORK/tty.log" | head -n 4 >&2; fail "the terminal did not begin with text"; }
  echo "ok: a terminal begins with text"

  # No USB serial port: says what it looked for, and how to name another.
  mkdir -p "$WORK/sys/class/tty" "$WORK/sys/bus/usb/devices"
  ZELVOR_SYSFS_ROOT=$WORK/sys run_case 0 ports
  grep -qx "No USB serial ports found." "$WORK/out.log" || fail "ports: not what it looked for"
  grep -q -- "--port /dev/ttyS0" "$WORK/out.log" || fail "ports: not how to name another port"
  echo "ok: ports without a USB serial port"
fi
