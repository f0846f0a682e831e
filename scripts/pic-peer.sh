#!/usr/bin/env bash
# Writes a HEX file with the real tool into a simulated PIC18F2550 that runs
# the bootloader of firmware/bootloader.asm, under gpsim, through a
# pseudo-terminal the gpsim module of firmware/bridge/ serves; then lets the
# written program run and checks what the part holds.
#
# Usage: scripts/pic-peer.sh FILE... [--dump OUT.hex] [--expect-start]
#                            [--expect-port PORT:COUNT] [--watch PORT] [--corrupt-byte N]
#                            [--zelvor PATH] [--bridge PATH] [-- WRITE-OPTIONS...]
#
#   FILE...                  written one after the other into the same part
#   --dump OUT.hex           program memory 0x0000-0x7F3F and EEPROM 0-255 (at
#                            0xF00000) after the run, as one Intel HEX file
#   --expect-start           the last written program must start after the
#                            final reset (within 3 s of simulated time); without
#                            it a program that does not start is only reported
#   --expect-port PORT:COUNT the written program must change the output value
#                            of PORT (PORTA, PORTB or PORTC) at least COUNT
#                            times after the final reset (so it must start too)
#   --watch PORT             the port whose changes are shown (default: the
#                            one of --expect-port, else PORTB)
#   --corrupt-byte N         flip the lowest bit of the Nth byte the host sends
#                            during the first write, counted from when the tool
#                            asks for Reset, to see a frame refused
#   --zelvor, --bridge       the tool and the module (default: both built
#                            here, in the build/ tree of the linux preset)
#   WRITE-OPTIONS            passed to `zelvor write`; the script gives it
#                            --trace=LOG itself, for the answer times
#
# Like a person at the board: each write starts once the part runs a program,
# Reset is pressed when the tool says "Press Reset on the Zelvor Board", and
# again after the write; the program then runs for a moment (0.5 s of
# simulated time, up to 5 s while --expect-port waits for its changes). A
# file whose first bytes are not a program (they are what the bootloader
# starts, moved to 0x7F38) starts none; that fails the run only with
# --expect-start or --expect-port, and the next file, if any, goes to the
# bootloader, which then listens all the time and is not reset. A failed
# write does not stop the files after it. The script then prints what the
# part holds and compares it with what the last file and the tool's
# relocation of the reset vector make it.
#
# Exit status: that of the first write that failed; else 1 when the memory
# or an expectation is not as it must be; else 0.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

files=()
expect_port=
expect_count=
expect_start=
watch_port=
corrupt_byte=
dump_hex=
zelvor=$top/build/bin/zelvor
bridge=$top/build/lib/libzelvor_gpsim_bridge.so
own_build=1
write_options=()
while [ $# -gt 0 ]; do
  case $1 in
    --expect-start) expect_start=1; shift ;;
    --expect-port) expect_port=${2:-}; shift 2 ;;
    --watch) watch_port=${2:-}; shift 2 ;;
    --dump) dump_hex=${2:-}; shift 2 ;;
    --corrupt-byte) corrupt_byte=${2:-}; shift 2 ;;
    --zelvor) zelvor=$2; own_build=; shift 2 ;;
    --bridge) bridge=$2; own_build=; shift 2 ;;
    --) shift; write_options=("$@"); break ;;
    -*) echo "pic-peer: unknown option $1" >&2; exit 2 ;;
    *) files+=("$1"); shift ;;
  esac
done
[ ${#files[@]} -gt 0 ] || { sed -n '7,43p' "$0" >&2; exit 2; }
for file in "${files[@]}"; do
  [ -f "$file" ] || { echo "pic-peer: no file $file" >&2; exit 2; }
done
if [ -n "$expect_port" ]; then
  [[ $expect_port =~ ^(PORT[ABC]):([1-9][0-9]*)$ ]] ||
    { echo "pic-peer: --expect-port takes PORT:COUNT, such as PORTB:4 (PORTA, PORTB or PORTC)" >&2; exit 2; }
  expect_port=${BASH_REMATCH[1]}
  expect_count=${BASH_REMATCH[2]}
  watch_port=${watch_port:-$expect_port}
  expect_start=1
fi
watch_port=${watch_port:-PORTB}
# The 2550's pins of each port that a program can drive: RA7 and RC3 do not
# exist, RC4/RC5 are the USB lines (inputs only), RC6/RC7 are the serial line.
case $watch_port in
  PORTA) watch_pins="0 1 2 3 4 5 6" ;;
  PORTB) watch_pins="0 1 2 3 4 5 6 7" ;;
  PORTC) watch_pins="0 1 2" ;;
  *) echo "pic-peer: --watch takes PORTA, PORTB or PORTC" >&2; exit 2 ;;
esac
command -v gpsim >/dev/null || { echo "pic-peer: gpsim is not installed (package gpsim)" >&2; exit 2; }
command -v gpasm >/dev/null || { echo "pic-peer: gpasm is not installed (package gputils)" >&2; exit 2; }
if [ -n "$own_build" ]; then
  # The tool and the module as the tree's sources make them now (ninja does
  # nothing when they are up to date).
  build_log=$(mktemp)
  if ! { [ -f "$top/build/CMakeCache.txt" ] || (cd "$top" && timeout 600 cmake --preset linux); } >"$build_log" 2>&1 ||
     ! timeout 3600 cmake --build "$top/build" -j2 --target zelvor zelvor_gpsim_bridge >>"$build_log" 2>&1; then
    tail -n 30 "$build_log" >&2
    rm -f "$build_log"
    echo "pic-peer: the tool or the gpsim module does not build (the module needs gpsim-dev and libglib2.0-dev)" >&2
    exit 2
  fi
  rm -f "$build_log"
fi
[ -f "$bridge" ] || { echo "pic-peer: no gpsim module at $bridge (build it with gpsim-dev and libglib2.0-dev installed)" >&2; exit 2; }
[ -x "$zelvor" ] || { echo "pic-peer: no tool at $zelvor" >&2; exit 2; }
# gpsim looks a relative library path up on its own terms.
bridge=$(realpath "$bridge")
zelvor=$(realpath "$zelvor")

dir=$(mktemp -d)
gpsim_pid=
tool_pid=
finish() {
  [ -z "$tool_pid" ] || kill "$tool_pid" 2>/dev/null || true
  [ -z "$gpsim_pid" ] || kill "$gpsim_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  [ -n "${PIC_PEER_KEEP:-}" ] && echo "pic-peer: kept $dir" >&2 || rm -rf "$dir"
}
trap finish EXIT

fail() {
  echo "pic-peer: $*" >&2
  for log in events tool.out gpsim.log; do
    [ -s "$dir/$log" ] || continue
    echo "--- last lines of $log:" >&2
    tail -n 15 "$dir/$log" | tr -d '\r' | grep -av '^  \(Wrote\|Read\):' | cut -c1-200 >&2 || true
  done
  exit 1
}

# The bootloader as its source assembles now, so that a run never uses an
# image older than the source (the test compares it with the committed one).
timeout 60 gpasm --hex-format inhx32 --output "$dir/bootloader.hex" "$top/firmware/bootloader.asm" \
  >"$dir/gpasm.out" 2>&1 || { cat "$dir/gpasm.out" >&2; fail "the bootloader does not assemble"; }

# alive: gpsim still runs and has not stopped at its prompt because the
# module or a command failed.
alive() {
  kill -0 "$gpsim_pid" 2>/dev/null || fail "gpsim ended"
  ! grep -aq 'not created\|\*\*\*ERROR' "$dir/gpsim.log" || fail "gpsim could not set the peer up"
}

# wait_for FILE PATTERN [SECONDS]: until a line of FILE matches (grep -E).
wait_for() {
  local deadline=$((SECONDS + ${3:-60}))
  until grep -aqE -- "$2" "$1" 2>/dev/null; do
    alive
    ((SECONDS < deadline)) || fail "'$2' did not show in $(basename "$1") within ${3:-60} s"
    sleep 0.05
  done
}

mkfifo "$dir/control"
{
  echo "processor p18f2550"
  echo "load $dir/bootloader.hex"
  # the board's 24 MHz, as the bootloader's configuration sets it
  echo "frequency 24000000"
  echo "module library $bridge"
  echo "module load zelvor_bridge bridge"
  echo "node host_to_pic"
  echo "attach host_to_pic portc7 bridge.tx"
  echo "node pic_to_host"
  echo "attach pic_to_host portc6 bridge.rx"
  for pin in $watch_pins; do
    echo "node watched$pin"
    echo "attach watched$pin ${watch_port,,}$pin bridge.port$pin"
  done
  echo "run"
} >"$dir/peer.stc"
# A real board keeps time whatever the computer does, and the tool waits only
# so long for each answer; on a busy machine gpsim falls behind the wall clock
# by whole answer times. It runs ahead of other work where the system lets
# this script raise a priority.
source "$top/scripts/priority.sh"
# Output line-buffered, so that what gpsim printed is there if it is stopped.
ZELVOR_PEER_DIR=$dir ZELVOR_PEER_PORT=${watch_port#PORT} "${RAISED_PRIORITY[@]}" timeout 900 stdbuf -oL gpsim -i -c "$dir/peer.stc" </dev/null >"$dir/gpsim.log" 2>&1 &
gpsim_pid=$!

wait_for "$dir/events" '^pty '
pty=$(awk '/^pty /{print $2; exit}' "$dir/events")

# last_time KIND: the simulated time of the last event KIND ("" if none).
last_time() { awk -v k="$1" '$1 == k {t = $2} END {print t}' "$dir/events"; }

# ask_module KIND: sends the command KIND to the module and waits until its
# event log has one more line of that kind (a minute at most, a hang guard).
ask_module() {
  local kind=$1 before deadline=$((SECONDS + 60))
  before=$(grep -c "^$kind " "$dir/events" || true)
  echo "$kind" >"$dir/control"
  until [ "$(grep -c "^$kind " "$dir/events" || true)" -gt "$before" ]; do
    alive
    ((SECONDS < deadline)) || return 1
    sleep 0.02
  done
}

# press_reset: presses Reset and waits until the module has; sets reset_at
# to the simulated time of the press.
reset_at=0
press_reset() {
  ask_module reset || fail "Reset was not pressed within 60 s"
  reset_at=$(last_time reset)
}

# sim_time: where simulated time stands now.
sim_time() {
  ask_module state || return 1
  last_time state
}

# started_since TIME: when the part left the bootloader for a program after
# TIME ("" if it has not).
started_since() {
  awk -v r="$1" '$1 == "program" && $2 > r {print $2; exit}' "$dir/events"
}

# wait_for_start: until the part runs a program (it left the bootloader
# after the last reset), or until start_within seconds of simulated time
# have passed since the reset without one: the bootloader waits 1.4 s for a
# handshake, then starts what lies at 0x7F38, and what lies there need not
# be a program. Sets program_at to when it started, empty when it did not.
start_within=3
program_at=
wait_for_start() {
  local deadline=$((SECONDS + 300)) now
  while :; do
    program_at=$(started_since "$reset_at")
    [ -z "$program_at" ] || return 0
    alive  # (sim_time runs in a subshell, where a failure ends only that)
    now=$(sim_time) || fail "the module did not say where simulated time stands within 60 s"
    if awk -v n="$now" -v r="$reset_at" -v w="$start_within" 'BEGIN {exit !(n >= r + w)}'; then
      # the module told of a start before it told the time
      program_at=$(started_since "$reset_at")
      [ -n "$program_at" ]
      return
    fi
    ((SECONDS < deadline)) || fail "simulated time stood still (at ${now} s)"
    sleep 0.05
  done
}

# port_changes: the watched port's output values since the last reset, one
# "VALUE TIME" line each, the first being the value the reset left.
port_changes() {
  awk -v r="$reset_at" '$1 == "port" {if ($3 <= r) {v = $2} else {if (!n++) print v " " r; print $2 " " $3}}
                        END {if (!n) print v " " r}' "$dir/events"
}

status=0
first=1
# A person writes into a board that runs its program: at power-up, the
# bootloader's wait ends in the factory image's loop at 0x7F38.
wait_for_start || fail "the part did not start its factory image within ${start_within} s (simulated)"
for file in "${files[@]}"; do
  # emptied here, not by the tool's redirection, which runs after the fork
  # and would let the loop below read the last write's "Press Reset"
  : >"$dir/tool.out"
  timeout 300 "$zelvor" write "$(realpath "$file")" --port "$pty" --trace="$dir/trace" "${write_options[@]}" \
    >"$dir/tool.out" 2>&1 &
  tool_pid=$!
  # (a tool that ends first, on a file it refuses, is not asked for Reset)
  until grep -q 'Press Reset on the Zelvor Board' "$dir/tool.out" 2>/dev/null || ! kill -0 "$tool_pid" 2>/dev/null; do
    alive
    sleep 0.05
  done
  if grep -q 'Press Reset on the Zelvor Board' "$dir/tool.out"; then
    if [ -z "$program_at" ]; then
      # What the last write left at 0x7F38 runs on into the bootloader,
      # which listens again at once and answers the tool before a press
      # could come; a press in the middle of the frames would cut them.
      echo "pic-peer: Reset not pressed: no program runs, the bootloader answers the tool at once"
    else
      [ -z "$corrupt_byte" ] || [ -z "$first" ] || echo "corrupt $corrupt_byte" >"$dir/control"
      press_reset
      echo "pic-peer: Reset pressed at ${reset_at} s (simulated), as the tool asked"
    fi
  fi
  last_status=0
  wait "$tool_pid" || last_status=$?
  tool_pid=
  cat "$dir/tool.out"
  # What the tool's 200 ms answer time-out sees: from a frame's checksum to
  # its answer, by the tool's own clock (the trace's microseconds). The
  # handshake is left out: its answer waits for the Reset press.
  answer=$(awk '$2 == "->" && $4 == "checksum" {sent = $1}
                $2 == "<-" && sent != "" {if ($1 - sent > max) max = $1 - sent; sent = ""; n++}
                END {if (n) printf "%.1f", max / 1000}' "$dir/trace" 2>/dev/null)
  [ -z "$answer" ] || echo "pic-peer: slowest frame answer ${answer} ms after its checksum"
  [ "$status" -ne 0 ] || status=$last_status
  # After the write, Reset once more: the bootloader waits for a handshake
  # that does not come and starts the program, as after a person's press.
  press_reset
  echo "pic-peer: Reset pressed at ${reset_at} s (simulated) after the write"
  wait_for_start ||
    echo "pic-peer: no program started within ${start_within} s (simulated) of that Reset"
  first=
done
expectation=0
if [ -n "$program_at" ]; then
  echo "pic-peer: the program started at ${program_at} s (simulated)"
elif [ -n "$expect_start" ]; then
  echo "pic-peer: the written program did not start, and it must (--expect-start or --expect-port)" >&2
  expectation=1
fi

# The program runs for a moment (0.5 s of simulated time), and with
# --expect-port until it has made its changes or has had 5 s of simulated
# time for them; the deadline in wall time only guards against a hang.
run_until=$(awk -v t="$program_at" 'BEGIN {printf "%.6f", t + 0.5}')
give_up=$(awk -v t="$program_at" 'BEGIN {printf "%.6f", t + 5}')
deadline=$((SECONDS + 300))
while [ -n "$program_at" ]; do
  alive  # (sim_time runs in a subshell, where a failure ends only that)
  now=$(sim_time) || fail "the module did not say where simulated time stands within 60 s"
  changes=$(($(port_changes | wc -l) - 1))
  if awk -v n="$now" -v u="$run_until" 'BEGIN {exit !(n >= u)}'; then
    [ -n "$expect_count" ] || break
    [ "$changes" -lt "$expect_count" ] || break
    if awk -v n="$now" -v g="$give_up" 'BEGIN {exit !(n >= g)}'; then
      echo "pic-peer: $expect_port changed $changes times in the program's first 5 s, not $expect_count" >&2
      expectation=1
      break
    fi
  fi
  ((SECONDS < deadline)) || fail "simulated time stood still (at ${now} s)"
  sleep 0.1
done
echo "pic-peer: $watch_port after the last reset (output value, simulated s):"
port_changes | head -n 9 | awk '{printf "pic-peer:   %s  %s\n", $1, $2}'
if [ -n "$expect_count" ] && [ "$expectation" -eq 0 ]; then
  echo "pic-peer: $expect_port changed $changes times (at least $expect_count expected)"
fi

echo dump >"$dir/control"
wait_for "$dir/events" '^dumped'
echo pace >"$dir/control"
wait_for "$dir/events" '^pace '

# What the part holds, compared with what the last file and the tool's
# relocation of the reset vector (from `zelvor inspect --json`) make it.
last=${files[${#files[@]}-1]}
timeout 60 "$zelvor" inspect "$(realpath "$last")" --json >"$dir/inspect.json" ||
  fail "zelvor inspect could not read $last"
memory=0
python3 - "$dir" "$last" "$dir/inspect.json" "$dir/bootloader.hex" "${#files[@]}" "$last_status" "$dump_hex" \
  <<'EOF' || memory=1
import json, sys

folder, hex_path, inspect_path, bootloader_path, count, last_status, dump_path = sys.argv[1:]
single = count == '1'
BOOT, TOP, EEPROM = 0x7F40, 0x8000, 0xF00000

def read_hex(path):
    cells, upper = {}, 0
    for line in open(path):
        line = line.strip()
        if not line.startswith(':'):
            continue
        raw = bytes.fromhex(line[1:])
        size, address, kind = raw[0], (raw[1] << 8) | raw[2], raw[3]
        if kind == 4:
            upper = (raw[4] << 8) | raw[5]
        elif kind == 0:
            for i in range(size):
                cells[(upper << 16) + address + i] = raw[4 + i]
    return cells

memory = {}
for line in open(folder + '/memory'):
    address, word = (int(f, 16) for f in line.split())
    memory[address], memory[address + 1] = word & 0xFF, word >> 8
eeprom = {}
for line in open(folder + '/eeprom'):
    offset, value = (int(f, 16) for f in line.split())
    eeprom[offset] = value

def ranges(addresses):
    out = []
    for a in addresses:
        if out and out[-1][1] == a - 1:
            out[-1][1] = a
        else:
            out.append([a, a])
    return ', '.join(f'0x{a:04X}-0x{b:04X}' for a, b in out[:6]) + (' ...' if len(out) > 6 else '')

used = [a for a in range(BOOT) if memory[a] != 0xFF]
print(f'pic-peer: program memory below 0x7F40 holds {len(used)} bytes other than 0xFF: {ranges(used) or "none"}')
ee_used = [o for o in range(256) if eeprom[o] != 0xFF]
print(f'pic-peer: EEPROM holds {len(ee_used)} bytes other than 0xFF: {ranges(ee_used) or "none"}')

if dump_path:
    def record(address, kind, data):
        raw = bytes([len(data), (address >> 8) & 0xFF, address & 0xFF, kind]) + bytes(data)
        return ':' + (raw + bytes([-sum(raw) & 0xFF])).hex().upper()
    lines = [record(0, 4, [0, 0])]
    lines += [record(a, 0, [memory[a + i] for i in range(16)]) for a in range(0, BOOT, 16)]
    lines.append(record(0, 4, [EEPROM >> 24, (EEPROM >> 16) & 0xFF]))
    lines += [record(o, 0, [eeprom[o + i] for i in range(16)]) for o in range(0, 256, 16)]
    lines.append(record(0, 1, []))
    open(dump_path, 'w').write('\n'.join(lines) + '\n')
    print(f'pic-peer: program memory 0x0000-0x7F3F and EEPROM 0-255 (at 0xF00000) in {dump_path}')

if last_status != '0':
    print(f'pic-peer: memory not compared: the last write failed')
    sys.exit(1)

image = read_hex(hex_path)
plan = json.load(open(inspect_path))
vector = plan['reset_vector']
covered = {a for s in plan['code_frames']['starts'] for a in range(s, s + plan['code_frames']['frame_bytes'])}
# a block a frame reaches is erased first: what no frame carries reads 0xFF
erased = {a & ~63 for a in covered}
expected = {}
for a in range(BOOT):
    if a & ~63 in erased:
        expected[a] = image.get(a, 0xFF) if a in covered else 0xFF
    elif single:
        expected[a] = 0xFF  # a fresh part, blank where nothing was written
for i, byte in enumerate(vector['jump']):
    expected[i] = byte
if vector['copy_sent']:
    for i, byte in enumerate(vector['program_bytes']):
        expected[vector['copy_address'] + i] = 0xFF if byte is None else byte
boot = read_hex(bootloader_path)
for a in range(BOOT, TOP):
    expected[a] = boot.get(a, 0xFF)
ee_expected = {}
for o in range(256):
    if EEPROM + o in image:
        ee_expected[o] = image[EEPROM + o]
    elif single:
        ee_expected[o] = 0xFF
wrong = [a for a in sorted(expected) if memory[a] != expected[a]]
for a in wrong[:8]:
    print(f'pic-peer: program memory 0x{a:04X} holds 0x{memory[a]:02X}, not 0x{expected[a]:02X}')
ee_wrong = [o for o in sorted(ee_expected) if eeprom[o] != ee_expected[o]]
for o in ee_wrong[:8]:
    print(f'pic-peer: EEPROM 0x{o:02X} holds 0x{eeprom[o]:02X}, not 0x{ee_expected[o]:02X}')
if wrong or ee_wrong:
    print(f'pic-peer: memory is NOT what {hex_path} and the relocation make it '
          f'({len(wrong)} program bytes and {len(ee_wrong)} EEPROM bytes differ)')
    sys.exit(1)
print(f'pic-peer: memory is what {hex_path} and the relocation make it '
      f'({len(expected)} program bytes and {len(ee_expected)} EEPROM bytes compared)')
EOF

# gpsim's faults the module found and covered (docs/pic-peer.md)
while read -r gap; do echo "pic-peer: $gap"; done < <(grep '^gap ' "$dir/events")
echo "pic-peer: $(awk '/^pace /{line=$0} END{print line}' "$dir/events")"
[ "$status" -eq 0 ] || exit "$status"
[ "$memory" -eq 0 ] && [ "$expectation" -eq 0 ] || exit 1
exit 0
