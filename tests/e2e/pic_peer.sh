#!/usr/bin/env bash
# The tool against the board's bootloader itself (firmware/bootloader.asm)
# running on a simulated PIC18F2550 under gpsim (scripts/pic-peer.sh, which
# compares the part's memories with what the file and the tool's relocation
# make them, and exits 0 only when they match and the write succeeded): the
# examples and a few made-up files are written, a written program runs and
# drives its port, a second write replaces the first, a frame that does not
# add up is refused and a second write then succeeds, a file that starts no
# program passes on its memory unless its start is asked for, the bootloader keeps its
# own blocks, the committed bootloader.hex is what its source assembles to,
# and gpsim still has the faults the bridge module covers (a gpsim that no
# longer has one fails here, so that the cover goes with it).
#
# Called as: pic_peer.sh EXAMPLES ZELVOR BRIDGE
set -euo pipefail
EXAMPLES=$1
ZELVOR=$2
BRIDGE=${3:-}
top=$(cd "$(dirname "$0")/../.." && pwd)

if ! command -v gpsim >/dev/null; then
  echo "SKIP: gpsim is not installed (package gpsim; scripts/test-all.sh installs it)"
  exit 77
fi
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
[ -n "$BRIDGE" ] && [ -f "$BRIDGE" ] ||
  fail "gpsim is installed but its module was not built: install gpsim-dev and libglib2.0-dev, then configure again"
command -v gpasm >/dev/null || fail "gpasm (package gputils) is needed"
command -v srec_cat >/dev/null || fail "srec_cat (package srecord) is needed"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# peer NAME STATUS ARGS...: one run of the script, which must end with exit
# status STATUS; its output in NAME.out, what the part holds in NAME.dump.hex.
peer() {
  local name=$1 expected=$2 status=0
  shift 2
  timeout 600 bash "$top/scripts/pic-peer.sh" "$@" --zelvor "$ZELVOR" --bridge "$BRIDGE" \
    --dump "$work/$name.dump.hex" >"$work/$name.out" 2>&1 || status=$?
  if [ "$status" -ne "$expected" ]; then
    cat "$work/$name.out" >&2
    fail "$name: exit status $status, not $expected"
  fi
  grep '^pic-peer: \(memory\|program memory\|EEPROM\)' "$work/$name.out" | sed "s/^/$name: /"
  # the dump is Intel HEX as PIC18 tools write it, program memory and EEPROM
  timeout 60 srec_info "$work/$name.dump.hex" -intel >"$work/$name.info" 2>&1 ||
    { cat "$work/$name.info" >&2; fail "$name: srec_info does not read the dump"; }
  grep -q '000000 - 007F3F' "$work/$name.info" && grep -q 'F00000 - F000FF' "$work/$name.info" ||
    { cat "$work/$name.info" >&2; fail "$name: the dump does not hold 0x0000-0x7F3F and 0xF00000-0xF000FF"; }
}

# same NAME WHAT DUMP-CROP FILE-CROP: srec_cmp finds the dump's bytes in
# DUMP-CROP (srec_cat filters) equal to the file's in FILE-CROP, 0xFF where
# the file has none: a check of the dump beside the script's own.
same() {
  local name=$1 what=$2 dump_crop=$3 file_crop=$4 file=$5
  # shellcheck disable=SC2086
  timeout 60 srec_cat "$work/$name.dump.hex" -intel $dump_crop -o "$work/$name.a.hex" -intel
  # shellcheck disable=SC2086
  timeout 60 srec_cat "$file" -intel $file_crop -o "$work/$name.b.hex" -intel
  timeout 60 srec_cmp "$work/$name.a.hex" -intel "$work/$name.b.hex" -intel ||
    fail "$name: $what is not what the file holds"
  echo "$name: $what as in the file (srec_cmp)"
}

# The committed image is what the source assembles to, and it stays in the
# bootloader's space: 0x7F40-0x7FFF, beside its two factory jumps and the
# configuration bytes.
gpasm --hex-format inhx32 --output "$work/bootloader.hex" "$top/firmware/bootloader.asm" >"$work/gpasm.out" 2>&1 ||
  { cat "$work/gpasm.out" >&2; fail "the bootloader does not assemble"; }
[ ! -s "$work/gpasm.out" ] || { cat "$work/gpasm.out" >&2; fail "gpasm warns about the bootloader"; }
cmp -s "$work/bootloader.hex" "$top/firmware/bootloader.hex" ||
  fail "firmware/bootloader.hex is not what firmware/bootloader.asm assembles to"
python3 - "$top/firmware/bootloader.hex" <<'EOF' || fail "the bootloader leaves its space"
import sys
upper, outside = 0, []
for line in open(sys.argv[1]):
    raw = bytes.fromhex(line.strip()[1:])
    if raw[3] == 4:
        upper = (raw[4] << 8) | raw[5]
    elif raw[3] == 0:
        start = (upper << 16) + ((raw[1] << 8) | raw[2])
        for a in range(start, start + raw[0]):
            if not (0x7F40 <= a < 0x8000 or a < 4 or 0x7F38 <= a < 0x7F3A or a >= 0x300000):
                outside.append(a)
print('outside:', [hex(a) for a in outside[:4]]) if outside else None
sys.exit(1 if outside else 0)
EOF

# made_hex FILE START BYTES: a HEX file whose program is a `bra $` at 0 and
# which holds BYTES (a Python expression) from START on.
made_hex() {
  python3 - "$@" <<'EOF'
import sys
path, start, data = sys.argv[1], int(sys.argv[2], 0), bytes(eval(sys.argv[3]))
lines = [':020000040000FA', ':02000000FFD728']
for offset in range(0, len(data), 16):
    address, chunk = start + offset, data[offset:offset + 16]
    record = bytes([len(chunk), address >> 8, address & 0xFF, 0]) + chunk
    lines.append(':' + (record + bytes([-sum(record) & 0xFF])).hex().upper())
lines.append(':00000001FF')
open(path, 'w').write('\n'.join(lines) + '\n')
EOF
}

# A frame that reaches into the bootloader (0x7F20-0x7F5F).
made_hex "$work/reaching.hex" 0x7F20 '[0xAA] * 0x40'
# A table that starts mid-row at an odd address and ends inside a row, longer
# than a frame: every frame after the first starts in the word the one before
# it ended in, so the bytes of a row the frame before wrote must be kept.
made_hex "$work/odd.hex" 0x0301 '((7 * i + 1) & 0xFF for i in range(0xC0))'

# A file whose first bytes are not a program: a NOP, then the erased rest of
# the eight bytes the tool moves to 0x7F38, which run on into the bootloader.
printf ':020000040000FA\n:02000000FFFF00\n:00000001FF\n' >"$work/nostart.hex"

# Each run: name, the exit status it must end with, the script's arguments.
# The script itself fails a run whose memory is not what the last file and
# the relocation make it (for a single file on a fresh part every byte of
# 0x0000-0x7F3F, the bootloader's space and EEPROM).
#   blink          the written program runs: PORTB changes after the reset
#   eeprom_config  EEPROM at both ends and in the middle, code in separate
#                  regions, configuration bytes the tool passes over; its
#                  program drives PORTB too
#   control_bytes  bytes a cooked line would eat, in program memory across a
#                  block boundary and in EEPROM from an odd offset
#   reaching       bytes below 0x7F40 written, the bootloader's own kept
#   odd            mid-row start, end inside a row
#   rewrite        a second file into the same part, while the first runs:
#                  blink's vector copy erases the block 0x7F00-0x7F3F, so
#                  what reaching.hex left at 0x7F20-0x7F37 must read 0xFF
#   refused        a bit of the first write's first code frame flipped on the
#                  way (byte 30 from the Reset request): the frame is refused,
#                  and a second write of the same file succeeds
#   refused_only   the same flip alone: nothing of the refused frame written
#   still          a program that drives no port (a `bra $`) fails
#                  --expect-port, though written as it must be
#   nostart        a file that starts no program, written as it must be: the
#                  start is not asked for
#   nostart_asked  the same with --expect-start: the run fails on the start
#   nostart_blink  a write after one whose program did not start
while read -r name status args; do
  # shellcheck disable=SC2086
  peer "$name" "$status" $args
done <<RUNS
blink 0 $EXAMPLES/blink.hex --expect-port PORTB:4
eeprom_config 0 $EXAMPLES/eeprom_config.hex --expect-port PORTB:4
control_bytes 0 $EXAMPLES/control_bytes.hex
reaching 0 $work/reaching.hex
odd 0 $work/odd.hex
rewrite 0 $work/reaching.hex $EXAMPLES/blink.hex --expect-port PORTB:4
refused 6 $EXAMPLES/blink.hex $EXAMPLES/blink.hex --corrupt-byte 30
refused_only 6 $EXAMPLES/blink.hex --corrupt-byte 30
still 1 $work/reaching.hex --expect-port PORTB:1
nostart 0 $work/nostart.hex
nostart_asked 1 $work/nostart.hex --expect-start
nostart_blink 0 $work/nostart.hex $EXAMPLES/blink.hex --expect-port PORTB:4
RUNS

# The plain command pressed Reset when the tool asked, and again after it.
grep -q '^pic-peer: Reset pressed at .* as the tool asked' "$work/blink.out" &&
  grep -q '^pic-peer: Reset pressed at .* after the write' "$work/blink.out" ||
  fail "blink: Reset was not pressed as asked and after the write"
grep -q '^pic-peer: PORTB changed [0-9]* times (at least 4 expected)' "$work/blink.out" ||
  fail "blink: no count of PORTB's changes"

# The relocation: the program's first eight bytes at 0x7F38, the dump read
# by srecord rather than by the script; EEPROM likewise.
same blink "0x7F38-0x7F3F (the program's first eight bytes)" "-crop 0x7F38 0x7F40 -offset -0x7F38" \
  "-crop 0 8 -fill 0xFF 0 8" "$EXAMPLES/blink.hex"
same eeprom_config "EEPROM 0-255" "-crop 0xF00000 0xF00100" \
  "-crop 0xF00000 0xF00100 -fill 0xFF 0xF00000 0xF00100" "$EXAMPLES/eeprom_config.hex"

# The refused frame: the tool's own words with the frame's address, then the
# second write's success and a memory as that write makes it.
out=$(tr '\r' '\n' <"$work/refused.out")
grep -q 'Download failed at Code address \$0040' <<<"$out" ||
  { echo "$out" >&2; fail "refused: no \"Download failed at Code address \$0040\""; }
sed -n '/Download failed at Code address/,$p' <<<"$out" | grep -q '^Program Written Successfully' ||
  fail "refused: the second write did not succeed"
grep -q '^pic-peer: memory is what' "$work/refused.out" ||
  fail "refused: the second write's memory was not as it must be"
grep -q 'Download failed at Code address \$0040' "$work/refused_only.out" || fail "refused_only: not refused"
# 0x0000 still holds the factory image's jump to the bootloader
same refused_only "0x0000-0x0003 (the factory jump: the refused frame not written)" "-crop 0 4" \
  "-crop 0 4" "$top/firmware/bootloader.hex"

grep -q '^pic-peer: PORTB changed 0 times in the program.s first 5 s, not 1' "$work/still.out" &&
  grep -q '^pic-peer: memory is what' "$work/still.out" ||
  fail "still: not failed on the port alone"

grep -q '^pic-peer: no program started within 3 s (simulated) of that Reset' "$work/nostart.out" &&
  grep -q '^pic-peer: memory is what' "$work/nostart.out" ||
  fail "nostart: the missing start was not reported beside an exact memory"
grep -q '^pic-peer: the written program did not start, and it must' "$work/nostart_asked.out" &&
  grep -q '^pic-peer: memory is what' "$work/nostart_asked.out" ||
  fail "nostart_asked: not failed on the start alone"
grep -q '^pic-peer: Reset not pressed: no program runs' "$work/nostart_blink.out" &&
  grep -q '^pic-peer: PORTB changed [0-9]* times (at least 4 expected)' "$work/nostart_blink.out" ||
  fail "nostart_blink: the second write did not go to the listening bootloader, or its program did not run"

# gpsim's faults the module covers, as it reports them; a gpsim without one
# of them fails here, so that its cover goes with it.
expected_gaps='pic-peer: gap write-row gpsim=4 part=16 words
pic-peer: gap unwritten-latch gpsim=0x7FFF part=0xFFFF
pic-peer: gap erase gpsim=0x0000 part=0xFFFF
pic-peer: gap blank-flash gpsim=0x3FFF part=0xFFFF
pic-peer: gap eeprom-blank gpsim=0x00 part=0xFF
pic-peer: gap write-end sets WR again'
gaps=$(grep '^pic-peer: gap ' "$work/blink.out" || true)
[ "$gaps" = "$expected_gaps" ] || fail "gpsim's faults changed; the module reported:
$gaps
and the module covers:
$expected_gaps"

echo "PASS"
