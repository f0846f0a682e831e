#!/usr/bin/env bash
# Every way a HEX file can reach 'write' and 'inspect': a regular file, a
# pipe on /dev/stdin, a process substitution, a FIFO with one writer, devices
# and files that are no program (/dev/zero, an empty file, one too large), a
# file of only an end record, the --strict cases above the code, CR-only line
# ends, and an interrupt while a FIFO waits for its writer. Each write goes to
# a board served on a pseudo-terminal, and what the board holds afterwards is
# checked with the exit status: a file read any other way than whole is never
# reported as written. Under Wine, zelvor.exe gets the files and the board
# through a COM port; pipes, FIFOs, devices and signals are Linux's.
set -euo pipefail
E2E_DIR=$(cd "$(dirname "$0")" && pwd)
BOARD_COM=COM34
source "$E2E_DIR/lib.sh"
command -v python3 >/dev/null || fail "python3 is needed"

make_workdir
BLINK="$EXAMPLES/blink.hex"
[ -f "$BLINK" ] || fail "no blink.hex in $EXAMPLES"

python3 - "$WORK" "$E2E_DIR" <<'EOF'
import sys
work = sys.argv[1]

sys.path.insert(0, sys.argv[2])
from hex_records import rec, upper, start, end
files = {
    # The words a PIC18 has above its code, each exactly: one note, no warning.
    'device-words': start + [upper(0x20), rec(0, 0, range(8)), upper(0x30), rec(0, 0, range(14)),
                             upper(0x3F), rec(0xFFFE, 0, [0x12, 0x34])] + end,
    # Nothing of a PIC18 is there.
    'no-memory': start + [upper(0x80), rec(0, 0, range(16))] + end,
    # The record starts below EEPROM and is skipped whole, its last 8 bytes too.
    'into-eeprom': start + [upper(0xEF), rec(0xFFF8, 0, range(16))] + end,
    # Configuration words, two of them beyond the part's 14.
    'past-config': start + [upper(0x30), rec(0x0C, 0, [1, 2, 3, 4])] + end,
    'end-only': end,
}
for name, lines in files.items():
    with open(f'{work}/{name}.hex', 'w', newline='\n') as out:
        out.write('\n'.join(lines) + '\n')
with open(f'{work}/cr-only.hex', 'w', newline='') as out:
    out.write('\r'.join(start + end) + '\r')
# What a board holds after a write of no data: the jump into the bootloader.
with open(f'{work}/jump-only.hex', 'w', newline='\n') as out:
    out.write('\n'.join([rec(0, 0, [0xD3, 0x8C, 0x9B, 0x8C, 0xA0, 0xEF, 0x3F, 0xF0])] + end) + '\n')
EOF
: >"$WORK/empty.hex"
# Sparse: 65 MiB on paper, next to nothing on the disk.
truncate -s 65M "$WORK/oversized.hex"

# write_case NAME STATUS HOLDS HOW FILE [OPTIONS...]: a write of FILE fed the
# way HOW says (file, stdin: piped into /dev/stdin, substitution: a
# process substitution, fifo: a FIFO with one writer), which must exit STATUS and leave the board holding what a correct
# write of HOLDS leaves, or, with HOLDS "untouched", not a single frame.
write_case() {
  local name=$1 status=$2 holds=$3 how=$4 file=$5
  shift 5
  start_board "$WORK"
  local got=0
  case "$how" in
    file) "${TOOL[@]}" write "$(tool_path "$file")" --port "$BOARD_PORT" "$@" </dev/null \
            >"$WORK/out.log" 2>"$WORK/err.log" || got=$? ;;
    stdin)
      set +e
      cat "$file" | "${TOOL[@]}" write /dev/stdin --port "$BOARD_PORT" "$@" \
        >"$WORK/out.log" 2>"$WORK/err.log"
      got=${PIPESTATUS[1]}
      set -e
      ;;
    substitution) "${TOOL[@]}" write <(cat "$file") --port "$BOARD_PORT" "$@" </dev/null \
                    >"$WORK/out.log" 2>"$WORK/err.log" || got=$? ;;
    fifo)
      rm -f "$WORK/fifo"
      mkfifo "$WORK/fifo"
      cat "$file" >"$WORK/fifo" &
      CHILDREN+=("$!")
      "${TOOL[@]}" write "$WORK/fifo" --port "$BOARD_PORT" "$@" </dev/null \
        >"$WORK/out.log" 2>"$WORK/err.log" || got=$?
      ;;
  esac
  stop_board
  [ "$got" -eq "$status" ] || { cat "$WORK/err.log" >&2; fail "$name: exit $got, expected $status"; }
  if [ "$holds" = untouched ]; then
    grep -q '^Simulated board: 0 handshake(s), 0 code frame(s), 0 EEPROM frame(s)' \
      "$WORK/board.log" || fail "$name: the board heard of it: $(cat "$WORK/board.log")"
  elif [ "$holds" = jump ]; then
    srec_cmp "$WORK/jump-only.hex" -intel "$WORK/board.hex" -intel >"$WORK/cmp.log" 2>&1 ||
      { cat "$WORK/cmp.log" >&2; fail "$name: the board holds more than the jump"; }
  else
    expect_board_holds "$holds" "$WORK"
  fi
}

linux() { [ "$PLATFORM" = linux ]; }
hows=(file)
linux && hows+=(stdin substitution fifo)
# How the file gets in changes nothing about what the board gets.
for how in "${hows[@]}"; do
  write_case "blink.hex as $how" 0 "$BLINK" "$how" "$BLINK"
  expect_last_status "$WORK/err.log" "Program Written Successfully"
  echo "ok: write of blink.hex as $how"
done

# No program: refused with the file-problem status before the board hears a byte.
write_case "oversized" 3 untouched file "$WORK/oversized.hex"
expect_last_status "$WORK/err.log" "Cannot Read HEX File"
expect_reason "$WORK/err.log" "more than 64 MiB"
empties=("$WORK/empty.hex")
if linux; then
  write_case "/dev/zero" 3 untouched file /dev/zero
  expect_last_status "$WORK/err.log" "Cannot Read HEX File"
  expect_reason "$WORK/err.log" "more than 64 MiB"
  write_case "endless pipe" 3 untouched stdin /dev/zero
  expect_reason "$WORK/err.log" "more than 64 MiB"
  write_case "an empty pipe" 3 untouched stdin "$WORK/empty.hex"
  expect_last_status "$WORK/err.log" "Invalid HEX file length"
  empties+=(/dev/null)
fi
for empty in "${empties[@]}"; do
  for strict in "" --strict; do
    write_case "$empty $strict" 3 untouched file "$empty" $strict
    grep -q 'Invalid HEX file length' "$WORK/err.log" || fail "$empty $strict: $(cat "$WORK/err.log")"
    grep -q 'the file is empty' "$WORK/err.log" || fail "$empty $strict: no reason"
  done
done
echo "ok: files that are no program are refused"

# An end record alone is an empty program on purpose: only the jump is written.
write_case "end-only" 0 jump file "$WORK/end-only.hex" --strict
expect_last_status "$WORK/err.log" "Program Written Successfully"
echo "ok: an end record alone is written"

# --strict: the part's own words above the code pass; anything else skipped,
# or EEPROM lost with a record that starts below it, is refused.
write_case "device-words" 0 "$WORK/device-words.hex" file "$WORK/device-words.hex" --strict
grep -q '^note: the configuration and ID words at 0x200000-0x3FFFFF are not written' \
  "$WORK/err.log" || fail "device-words: no note: $(cat "$WORK/err.log")"
! grep -q '^warning: ' "$WORK/err.log" || fail "device-words warned: $(cat "$WORK/err.log")"
declare -A strict_warning=(
  [no-memory]='^warning: 0x800000-0x80000F (16 bytes, line 5): skipped as configuration, but no ID'
  [into-eeprom]='^warning: 0xF00000-0xF00007 (8 bytes, line 5): EEPROM offsets 0x0000-0x0007 of a record'
  [past-config]='^warning: 0x30000E-0x30000F (2 bytes, line 5): skipped as configuration'
)
for name in "${!strict_warning[@]}"; do
  write_case "$name --strict" 3 untouched file "$WORK/$name.hex" --strict
  grep -q "${strict_warning[$name]}" "$WORK/err.log" ||
    fail "$name: not the warning expected: $(cat "$WORK/err.log")"
  grep -q '^zelvor: refused by --strict' "$WORK/err.log" || fail "$name: not refused"
done
echo "ok: write --strict takes only the part's own words above the code"

# CR-only line ends: one line, of which only the first record, an extended
# address, is read.
cr_warning="^warning: the file's lines end in CR alone, which is no line end to the write, so line 1 holds 3 records after the first that are not read"
write_case "cr-only --strict" 3 untouched file "$WORK/cr-only.hex" --strict
grep -q "$cr_warning" "$WORK/err.log" || fail "cr-only: $(cat "$WORK/err.log")"
write_case "cr-only" 0 jump file "$WORK/cr-only.hex"
grep -q "$cr_warning" "$WORK/err.log" || fail "cr-only: $(cat "$WORK/err.log")"
echo "ok: CR-only line ends are warned of"

# inspect shows what the write sends, however the file gets in.
for empty in "${empties[@]}"; do
  status=0
  run_tool inspect "$(tool_path "$empty")" --json >"$WORK/empty.json" || status=$?
  [ "$status" -eq 3 ] || fail "inspect of $empty exited $status"
  python3 -c '
import json, sys
d = json.load(open(sys.argv[1]))
assert d["writable"] is False and d["error"] == "Invalid HEX file length" and d["reason"] == "the file is empty", d
' "$WORK/empty.json" || fail "inspect of $empty: $(cat "$WORK/empty.json")"
done
echo "ok: inspect of empty files"
linux || exit 0

run_tool inspect "$BLINK" --json >"$WORK/file.json" || fail "inspect of blink.hex failed"
cat "$BLINK" | "${TOOL[@]}" inspect /dev/stdin --json >"$WORK/stdin.json" ||
  fail "inspect of a pipe failed"
cmp -s <(grep -v '"file"' "$WORK/file.json") <(grep -v '"file"' "$WORK/stdin.json") ||
  fail "inspect of a pipe differs: $(cat "$WORK/stdin.json")"
status=0
run_tool inspect /dev/zero >/dev/null 2>"$WORK/err.log" || status=$?
[ "$status" -eq 3 ] && grep -q 'more than 64 MiB' "$WORK/err.log" ||
  fail "inspect of /dev/zero: $status $(cat "$WORK/err.log")"
echo "ok: inspect of a pipe and of /dev/zero"

# An interrupt while a FIFO waits for its writer cancels as Close does.
for signal in INT TERM HUP; do
  rm -f "$WORK/fifo"
  mkfifo "$WORK/fifo"
  start_board "$WORK"
  "${TOOL[@]}" write "$WORK/fifo" --port "$BOARD_PORT" </dev/null >"$WORK/out.log" 2>"$WORK/err.log" &
  WRITER=$!
  CHILDREN+=("$WRITER")
  # Until the tool waits in the FIFO's open with its handler in place (a
  # minute at most, a hang guard): the loader's own opens at start-up are
  # openat calls too, made before any handler is.
  number=$(kill -l "$signal")
  deadline=$((SECONDS + 60))
  until caught=$(awk '/^SigCgt:/ { print $2 }' "/proc/$WRITER/status" 2>/dev/null) &&
    [ -n "$caught" ] && (((0x$caught >> (number - 1)) & 1)) &&
    { grep -q wait_for_partner "/proc/$WRITER/wchan" 2>/dev/null ||
      [ "$(cut -d' ' -f1 "/proc/$WRITER/syscall" 2>/dev/null)" = 257 ]; }; do
    kill -0 "$WRITER" 2>/dev/null || fail "SIG$signal: the writer ended before the FIFO"
    ((SECONDS < deadline)) || fail "SIG$signal: the writer never waited for the FIFO"
    sleep 0.05
  done
  kill -"$signal" "$WRITER"
  status=0
  wait "$WRITER" || status=$?
  stop_board
  [ "$status" -eq 7 ] || { cat "$WORK/err.log" >&2; fail "SIG$signal in a FIFO's wait: exit $status"; }
  expect_last_status "$WORK/err.log" "Download Cancelled"
  grep -q '^Simulated board: 0 handshake(s), 0 code frame(s)' "$WORK/board.log" ||
    fail "SIG$signal: the board heard of it"
  echo "ok: SIG$signal while a FIFO waits: Download Cancelled"
done
