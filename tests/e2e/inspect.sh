#!/usr/bin/env bash
# 'inspect' and the warnings and note of 'write' on the examples and on small
# crafted files with each kind of byte a write does not send as written,
# checked against what srec_cat reads from the same files; 'write --strict'
# refusing a file with warnings before any board hears of it, and passing one
# whose only drops are the configuration and ID words.
set -euo pipefail
E2E_DIR=$(cd "$(dirname "$0")" && pwd)
source "$E2E_DIR/lib.sh"
command -v python3 >/dev/null || fail "python3 is needed"

make_workdir

# Crafted files: NAME.hex, well-formed records unless the name says otherwise.
python3 - "$WORK" "$E2E_DIR" <<'EOF'
import sys
work = sys.argv[1]

sys.path.insert(0, sys.argv[2])
from hex_records import rec, upper, start, end
files = {
    'vector': start + [rec(0x7F38, 0, range(1, 9))] + end,
    'beyond': start + [rec(0x7F70, 0, range(16)), rec(0x7FF0, 0, [1, 2])] + end,
    'uncovered': [upper(0), rec(1, 0, range(1, 8)), rec(0x7F40, 0, [9, 9])] + end,
    'config': start + [upper(0x30), rec(0, 0, [1, 2, 3, 4]), rec(5, 0, [5, 6])] + end,
    'outside-code': start + [upper(1), rec(0xFFFC, 0, range(8)), upper(0x20), rec(0, 0, [7, 7])] + end,
    # Code that runs on from below the ID words into them is no build's.
    'into-id': start + [upper(0x1F), rec(0xFFFC, 0, range(8))] + end,
    'config-and-vector': start + [rec(0x7F38, 0, [1]), upper(0x30), rec(0, 0, [1, 2])] + end,
    'eeprom': start + [upper(0xF0), rec(0xF8, 0, range(16)), rec(0x3FE, 0, [1, 2, 3, 4])] + end,
    'clean-eeprom': start + [upper(0xF0), rec(0, 0, [1, 2, 3]), rec(0xFF, 0, [4])] + end,
    # Taken although not well-formed.
    'checksum-bad': start + [':0300400001020301'] + end,
    'not-hex-bad': start + [':03005000010G03A7'] + end,
    'after-extended-bad': start + [upper(0), upper(0)] + end,
    'after-end-bad': start + end + [rec(0x60, 0, [1])],
}
for name, lines in files.items():
    with open(f'{work}/{name}.hex', 'w', newline='\n') as out:
        out.write('\n'.join(lines) + '\n')
with open(f'{work}/blank-line.hex', 'w') as out:
    out.write(start[0] + '\n\n' + end[0] + '\n')
EOF

# held_bytes HEX [SREC_CAT OPTIONS...]: each byte srec_cat reads from HEX, one
# "ADDRESS BYTE" line each, in hexadecimal.
held_bytes() {
  local hex=$1
  shift
  srec_cat "$hex" -intel "$@" -o - -hex-dump | python3 -c '
import sys
# Each row: eight address digits, ": ", then sixteen columns of "XX ", blank
# where the file holds nothing.
for row in sys.stdin:
    base = int(row[:8], 16)
    for i in range(16):
        pair = row[10 + 3 * i:12 + 3 * i].strip()
        if pair:
            print("%X %s" % (base + i, pair))
'
}

# inspect_json HEX STATUS: runs 'inspect --json', which must exit STATUS; the
# document goes to HEX.json.
inspect_json() {
  local status=0
  run_tool inspect "$(tool_path "$1")" --json >"$1.json" 2>"$WORK/err.log" || status=$?
  [ "$status" -eq "$2" ] || { cat "$WORK/err.log" >&2; fail "inspect --json $1 exited $status"; }
}

# against_srec_cat HEX [PYTHON-EXPRESSION...]: what inspect says the write
# sends, and what it drops, against the bytes srec_cat reads from the file:
# every byte the file holds is either sent as written or listed as dropped,
# never both, and the code frames start where a write of srec_cat's image
# would start them. The expressions must hold too, as for json_is. (Python
# is started as seldom as it can be: it is slow to start.)
cat >"$WORK/against.py" <<'EOF'
import json, sys
held = {}
# Each row: eight address digits, ": ", then sixteen columns of "XX ", blank
# where the file holds nothing.
for row in open(sys.argv[1]):
    base = int(row[:8], 16)
    for i in range(16):
        pair = row[10 + 3 * i:12 + 3 * i].strip()
        if pair:
            held[base + i] = int(pair, 16)
d = doc = json.load(open(sys.argv[2]))
assert doc['writable'], doc

code = {a: v for a, v in held.items() if a < 0x20000}
image = dict(code)
for i, jump in enumerate(doc['reset_vector']['jump']):
    image.pop(0x7F38 + i, None)
    if i in code:
        image[0x7F38 + i] = code[i]
    image[i] = jump
starts, p = [], 0
while p <= 0x7F38:
    if p in image:
        starts.append(p)
        p += 64
    else:
        p += 1
assert doc['code_frames']['starts'] == starts, (doc['code_frames']['starts'], starts)
covered = {c for s in starts for c in range(s, s + 64)}
eeprom = any(a >= 0xF00000 for a in held)
assert doc['eeprom_frames'] == (256 if eeprom else 0)
assert doc['reset_vector']['program_bytes'] == [held.get(i) for i in range(8)]

def sent_as_written(a):
    if a < 8:
        return 0x7F38 + a in covered
    if a < 0x20000:
        return a in covered and not 0x7F38 <= a < 0x7F40
    return 0xF00000 <= a < 0xF00100

expected = {a for a in held if not sent_as_written(a)}
def device_words(a):
    return 0x200000 <= a <= 0x200007 or 0x300000 <= a <= 0x30000D or 0x3FFFFE <= a <= 0x3FFFFF
dropped = set()
for r in doc['dropped']:
    assert r['bytes'] == r['last'] - r['first'] + 1
    span = set(range(r['first'], r['last'] + 1))
    assert len({device_words(a) for a in span}) == 1, r
    assert not span & dropped, r
    dropped |= span
assert dropped == expected, (sorted(dropped ^ expected)[:20])

# The configuration and ID words every build has make one note naming their
# whole range; every other drop, odd line and line after the end record is a
# warning. A range is wholly of the part's words or wholly outside them.
def configuration(r):
    return r['reason'] == 'config-skipped' or (r['reason'] == 'outside-code-image' and device_words(r['first']))
kept = [r for r in doc['dropped'] if configuration(r)]
warned = [r['text'] for r in doc['dropped'] if not configuration(r)] + [l['text'] for l in doc['lines']]
assert doc['warnings'][:len(warned)] == warned, doc['warnings']
assert len(doc['warnings']) == len(warned) + (doc['after_end'] is not None), doc['warnings']
if kept:
    low, high = min(r['first'] for r in kept), max(r['last'] for r in kept)
    span = '0x%06X' % low if low == high else '0x%06X-0x%06X' % (low, high)
    assert len(doc['notes']) == 1 and ' at %s ' % span in doc['notes'][0], doc['notes']
else:
    assert doc['notes'] == [], doc['notes']
for expression in sys.argv[3:]:
    assert eval(expression), expression
EOF
against_srec_cat() {
  local hex=$1
  shift
  srec_cat "$hex" -intel -o - -hex-dump >"$hex.dump" || fail "srec_cat cannot read $hex"
  python3 "$WORK/against.py" "$hex.dump" "$hex.json" "$@" ||
    { cat "$hex.json" >&2; fail "inspect disagrees with srec_cat on $(basename "$hex")"; }
}

# json_is HEX PYTHON-EXPRESSION...: each expression, over the document d, holds.
json_is() {
  local hex=$1
  shift
  python3 -c '
import json, sys
d = json.load(open(sys.argv[1]))
for expression in sys.argv[2:]:
    assert eval(expression), expression
' "$hex.json" "$@" || { cat "$hex.json" >&2; fail "$(basename "$hex"): not as expected"; }
}

shopt -s nullglob
examples=("$EXAMPLES"/*.hex)
[ ${#examples[@]} -gt 0 ] || fail "no examples in $EXAMPLES"
for hex in "${examples[@]}"; do
  name=$(basename "$hex" .hex)
  cp "$hex" "$WORK/example-$name.hex"
  hex="$WORK/example-$name.hex"
  run_tool inspect "$(tool_path "$hex")" >"$WORK/text.log" || fail "inspect $name failed"
  grep -q '^code: [0-9]* frames of 64 bytes' "$WORK/text.log" || fail "inspect $name: no code frames"
  grep -q '^time: at least .* s on the line at 115200 baud' "$WORK/text.log" ||
    fail "inspect $name: no time"
  inspect_json "$hex" 0
  against_srec_cat "$hex" 'd["lines"] == [] and d["after_end"] is None' 'd["warnings"] == []'
  echo "ok: inspect $name"
done
# gpasm's ID words sit at 0x200000, which the write takes as code beyond its
# image, and its configuration words above it, which it skips.
json_is "$WORK/example-eeprom_config.hex" \
  '[r["reason"] for r in d["dropped"]] == ["outside-code-image"] + ["config-skipped"] * 3' \
  'd["notes"] == ["the configuration and ID words at 0x200000-0x30000D are not written: the board keeps its own configuration"]'

declare -A reasons=(
  [vector]='["vector-copy-area"]'
  [beyond]='["beyond-frames", "beyond-frames"]'
  [uncovered]='["uncovered", "uncovered"]'
  [config]='["config-skipped", "config-skipped"]'
  [outside-code]='["beyond-frames", "outside-code-image", "outside-code-image"]'
  [into-id]='["outside-code-image", "outside-code-image"]'
  [config-and-vector]='["vector-copy-area", "config-skipped"]'
  [eeprom]='["eeprom-not-sent", "eeprom-not-sent", "outside-eeprom-image"]'
  [clean-eeprom]='[]'
)
for name in "${!reasons[@]}"; do
  hex="$WORK/$name.hex"
  inspect_json "$hex" 0
  against_srec_cat "$hex" "[r['reason'] for r in d['dropped']] == ${reasons[$name]}"
  echo "ok: inspect $name"
done
# The example srec_cat's own crop shows: the eight bytes at the vector copy.
[ "$(held_bytes "$WORK/vector.hex" -crop 0x7F38 0x7F40 | tr '\n' ' ')" = \
  "7F38 01 7F39 02 7F3A 03 7F3B 04 7F3C 05 7F3D 06 7F3E 07 7F3F 08 " ] ||
  fail "srec_cat reads other bytes at the vector copy"
json_is "$WORK/vector.hex" \
  'd["dropped"][0]["first"] == 0x7F38 and d["dropped"][0]["last"] == 0x7F3F and d["dropped"][0]["lines"] == [[4, 4]]'

# A wrong checksum is not read: the write stores the bytes anyway, the very
# ones srec_cat reads once told to ignore checksums.
hex="$WORK/checksum-bad.hex"
inspect_json "$hex" 0
json_is "$hex" 'd["lines"][0]["problems"] == ["checksum"] and d["lines"][0]["line"] == 4 and d["lines"][0]["address"] == 0x40 and d["lines"][0]["bytes"] == "010203"'
! srec_cat "$hex" -intel -o /dev/null 2>/dev/null || fail "srec_cat took a bad checksum"
[ "$(held_bytes "$hex" -ignore-checksums -crop 0x40 0x50 | tr '\n' ' ')" = "40 01 41 02 42 03 " ] ||
  fail "srec_cat reads other bytes from the bad-checksum line"

hex="$WORK/not-hex-bad.hex"
inspect_json "$hex" 0
json_is "$hex" '"not-hex" in d["lines"][0]["problems"] and d["lines"][0]["address"] == 0x50 and d["lines"][0]["bytes"] == "010003"'
! srec_cat "$hex" -intel -o /dev/null 2>/dev/null || fail "srec_cat took a non-hexadecimal line"

hex="$WORK/after-extended-bad.hex"
inspect_json "$hex" 0
json_is "$hex" 'd["lines"][0]["problems"] == ["taken-as-data"] and d["lines"][0]["line"] == 5 and d["lines"][0]["bytes"] == "0000"' \
  '[r["reason"] for r in d["dropped"]] == ["overwritten"]'

hex="$WORK/after-end-bad.hex"
inspect_json "$hex" 0
json_is "$hex" 'd["after_end"] == {"first": 5, "last": 5}'
echo "ok: inspect of lines taken although not well-formed"

# Files a write refuses, or cannot read.
inspect_json "$WORK/blank-line.hex" 3
json_is "$WORK/blank-line.hex" 'd["writable"] is False and d["error"] == "Invalid HEX file length" and d["error_line"] == 2'
status=0
run_tool inspect "$(tool_path "$WORK/missing.hex")" >/dev/null 2>&1 || status=$?
[ "$status" -eq 3 ] || fail "inspect of a missing file exited $status"
echo "ok: inspect of refused files"

# write prints the note and each warning, one line each, and writes all the
# same: a file with warnings only, one with both, and a real build.
for hex in "$WORK/eeprom.hex" "$WORK/outside-code.hex" "$WORK/example-eeprom_config.hex"; do
  run_tool write "$(tool_path "$hex")" --port sim >"$WORK/out.log" 2>"$WORK/write.log" ||
    { cat "$WORK/write.log" >&2; fail "write of $(basename "$hex") failed"; }
  expect_last_status "$WORK/write.log" "Program Written Successfully"
  python3 - "$hex.json" "$WORK/write.log" <<'EOF' || fail "write's lines differ from inspect's"
import json, sys
doc = json.load(open(sys.argv[1]))
expected = ['note: ' + n for n in doc['notes']] + ['warning: ' + w for w in doc['warnings']]
printed = [l.rstrip('\r\n') for l in open(sys.argv[2]) if l.startswith(('note: ', 'warning: '))]
assert printed == expected, (printed, expected)
EOF
  grep -q '^Simulated board: 1 handshake' "$WORK/out.log" || fail "the simulated board was not written"
done
echo "ok: write notes and warns"

# write --strict refuses before the board hears of it: the built-in board is
# never even started, so it describes nothing.
for name in eeprom checksum-bad blank-line; do
  status=0
  run_tool write "$(tool_path "$WORK/$name.hex")" --port sim --strict >"$WORK/out.log" \
    2>"$WORK/write.log" || status=$?
  [ "$status" -eq 3 ] || fail "write --strict $name exited $status"
  grep -q '^zelvor: refused by --strict' "$WORK/write.log" || fail "write --strict $name: no reason"
  [ ! -s "$WORK/out.log" ] || fail "write --strict $name reached the board: $(cat "$WORK/out.log")"
done
# Configuration and ID words are no reason to refuse: a real build passes
# with one note line and not a warning.
for name in clean-eeprom config example-eeprom_config; do
  run_tool write "$(tool_path "$WORK/$name.hex")" --port sim --strict >"$WORK/out.log" \
    2>"$WORK/write.log" || { cat "$WORK/write.log" >&2; fail "write --strict refused $name"; }
  grep -q '^Simulated board: 1 handshake' "$WORK/out.log" || fail "write --strict $name: not written"
  ! grep -q '^warning: ' "$WORK/write.log" || fail "write --strict $name warned: $(cat "$WORK/write.log")"
done
[ "$(grep -c '^note: ' "$WORK/write.log")" -eq 1 ] ||
  fail "a real build gave not one note line: $(cat "$WORK/write.log")"
echo "ok: write --strict"

if [ "$PLATFORM" = linux ]; then
  # Through the real serial code: the board behind the port never hears a byte.
  start_board "$WORK"
  status=0
  run_tool write "$WORK/vector.hex" --port "$BOARD_PORT" --strict 2>/dev/null || status=$?
  stop_board
  [ "$status" -eq 3 ] || fail "write --strict on a port exited $status"
  grep -q '^Simulated board: 0 handshake(s), 0 code frame(s), 0 EEPROM frame(s)' "$WORK/board.log" ||
    fail "the board heard of a refused file: $(cat "$WORK/board.log")"
  echo "ok: write --strict opens no port"
fi
