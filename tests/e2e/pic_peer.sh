#!/usr/bin/env bash
# The tool against the board's bootloader itself (firmware/bootloader.asm)
# running on a simulated PIC18F2550 under gpsim (scripts/pic-peer.sh): the
# examples are written and checked in the part's memories, a written program
# runs, a second write replaces the first, a frame that does not add up is
# refused and not written, the bootloader keeps its own blocks, the committed
# bootloader.hex is what its source assembles to, and gpsim still has the
# faults the bridge module mends (a gpsim that no longer has one fails here,
# so that the mending goes with it).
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

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# peer NAME HEX... [OPTIONS...]: one run of the peer, its output in NAME.out
# and what the part holds in NAME/.
peer() {
  local name=$1
  shift
  if ! bash "$top/scripts/pic-peer.sh" "$@" --zelvor "$ZELVOR" --bridge "$BRIDGE" \
      --dump "$work/$name" >"$work/$name.out" 2>&1; then
    cat "$work/$name.out" >&2
    fail "$name: the peer's run failed"
  fi
  grep -q '^Program Written Successfully' "$work/$name.out" || fail "$name: no success line"
  grep '^pic-peer:' "$work/$name.out"
}

# holds NAME HEX: the part's memories hold what the tool sends for HEX: the
# file's program bytes, the jump to the bootloader at 0, the file's first
# eight bytes at 0x7F38, its EEPROM bytes, and the bootloader unchanged.
holds() {
  python3 - "$1" "$2" "$work/$1" "$top/firmware/bootloader.hex" <<'EOF'
import sys

def read_hex(path):
    cells, upper = {}, 0
    for line in open(path):
        line = line.strip()
        if not line.startswith(':'):
            continue
        raw = bytes.fromhex(line[1:])
        count, address, kind = raw[0], (raw[1] << 8) | raw[2], raw[3]
        if kind == 4:
            upper = (raw[4] << 8) | raw[5]
        elif kind == 0:
            for i in range(count):
                cells[(upper << 16) + address + i] = raw[4 + i]
    return cells

name, hex_path, dump, bootloader_path = sys.argv[1:]
image = read_hex(hex_path)
memory = {}
for line in open(dump + '/memory'):
    address, word = (int(f, 16) for f in line.split())
    memory[address], memory[address + 1] = word & 0xFF, word >> 8
eeprom = {}
for line in open(dump + '/eeprom'):
    offset, value = (int(f, 16) for f in line.split())
    eeprom[offset] = value

expected = {a: v for a, v in image.items() if 8 <= a < 0x7F38}
expected.update(zip(range(8), bytes.fromhex('D38C9B8CA0EF3FF0')))
expected.update({0x7F38 + i: image.get(i, 0xFF) for i in range(8)})
expected.update({a: v for a, v in read_hex(bootloader_path).items() if 0x7F40 <= a < 0x8000})
wrong = [a for a, v in sorted(expected.items()) if memory.get(a) != v]
for a in wrong[:8]:
    print(f'{name}: program memory 0x{a:04X} holds 0x{memory.get(a, -1):02X}, not 0x{expected[a]:02X}')
ee_expected = {a - 0xF00000: v for a, v in image.items() if 0xF00000 <= a < 0xF00100}
ee_wrong = [o for o, v in sorted(ee_expected.items()) if eeprom.get(o) != v]
for o in ee_wrong[:8]:
    print(f'{name}: EEPROM 0x{o:02X} holds 0x{eeprom.get(o, -1):02X}, not 0x{ee_expected[o]:02X}')
if wrong or ee_wrong:
    sys.exit(1)
print(f'{name}: {len(expected)} program bytes and {len(ee_expected)} EEPROM bytes as sent')
EOF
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

# blink: program memory only; the written program runs and blinks RB0.
# The part runs its factory loop first, so the Reset the tool asks for wakes
# the bootloader.
peer blink "$EXAMPLES/blink.hex" --running --expect-port PORTB:0
grep -q '^reset ' "$work/blink/events" || fail "blink: Reset was not pressed"
holds blink "$EXAMPLES/blink.hex"

# gpsim's faults the module mends, as it reports them; a gpsim without one
# of them fails here.
expected_gaps='gap write-row gpsim=4 part=16 words
gap unwritten-latch gpsim=0x7FFF part=0xFFFF
gap write-end sets WR again'
gaps=$(grep '^gap ' "$work/blink/events" || true)
[ "$gaps" = "$expected_gaps" ] || fail "gpsim's faults changed; the module reported:
$gaps
and the module mends:
$expected_gaps"

# eeprom_config: code in separate regions, EEPROM at both ends and in the
# middle, user ID and configuration bytes the tool passes over.
peer eeprom_config "$EXAMPLES/eeprom_config.hex"
holds eeprom_config "$EXAMPLES/eeprom_config.hex"

# control_bytes: a table of the bytes a cooked line would eat, in program
# memory across a block boundary and in EEPROM from an odd offset.
peer control_bytes "$EXAMPLES/control_bytes.hex"
holds control_bytes "$EXAMPLES/control_bytes.hex"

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

# A frame that reaches into the bootloader (0x7F20-0x7F5F): the bytes below
# 0x7F40 are written, the bootloader's own stay.
made_hex "$work/reaching.hex" 0x7F20 '[0xAA] * 0x40'
peer reaching "$work/reaching.hex"
holds reaching "$work/reaching.hex"

# A table from an odd address, longer than a frame: every frame after the
# first starts in the word the one before it ended in, so a word is written
# in two rows, a byte of it each time, the other byte latched as 0xFF.
made_hex "$work/odd.hex" 0x0301 '((7 * i + 1) & 0xFF for i in range(0xC0))'
peer odd "$work/odd.hex"
holds odd "$work/odd.hex"

# Two writes into one part, the second after Reset while the first program
# runs: blink's relocated vector erases the block 0x7F00-0x7F3F, so the bytes
# reaching.hex left at 0x7F20-0x7F37 read 0xFF, as blink's image has them.
peer rewrite "$work/reaching.hex" "$EXAMPLES/blink.hex" --running --expect-port PORTB:0
holds rewrite "$EXAMPLES/blink.hex"
python3 - "$work/rewrite/memory" <<'EOF' || fail "rewrite: the block under the vector copy was not erased"
import sys
memory = {}
for line in open(sys.argv[1]):
    address, word = (int(f, 16) for f in line.split())
    memory[address], memory[address + 1] = word & 0xFF, word >> 8
left = [hex(a) for a in range(0x7F20, 0x7F38) if memory[a] != 0xFF]
print('rewrite: 0x7F20-0x7F37 ' + ('still hold the first write at ' + ' '.join(left[:4]) if left else 'erased'))
sys.exit(1 if left else 0)
EOF

# A byte of the first code frame arrives with a bit flipped: the frame does
# not add up, the bootloader does not answer it and writes nothing, and the
# tool reports the frame refused (exit status 6).
status=0
bash "$top/scripts/pic-peer.sh" "$EXAMPLES/blink.hex" --running --corrupt-byte 30 --zelvor "$ZELVOR" \
  --bridge "$BRIDGE" --dump "$work/corrupt" >"$work/corrupt.out" 2>&1 || status=$?
[ "$status" -eq 6 ] || { cat "$work/corrupt.out" >&2; fail "corrupt: exit status $status, not 6"; }
grep -q 'Download failed at Code address \$0040' "$work/corrupt.out" ||
  { cat "$work/corrupt.out" >&2; fail "corrupt: no refusal of the frame at 0x0000"; }
grep -q '^corrupted ' "$work/corrupt/events" || fail "corrupt: the bridge flipped no bit"
# 0x0000 still holds the factory image's jump to the bootloader, not the
# tool's (which would start with D3 8C)
grep -qx '0000 EFA0' "$work/corrupt/memory" || fail "corrupt: the refused frame was written"
echo "corrupt: the frame at 0x0000 refused, nothing erased or written"

echo "PASS"
