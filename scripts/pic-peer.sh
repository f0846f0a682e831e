#!/usr/bin/env bash
# Writes a HEX file with the real tool into a simulated PIC18F2550 that runs
# the bootloader of firmware/bootloader.asm, under gpsim, through a
# pseudo-terminal the gpsim module of firmware/bridge/ serves.
#
# Usage: scripts/pic-peer.sh HEX... [--expect-port PORTB:0] [--dump DIR]
#                               [--zelvor PATH] [--bridge PATH] [-- WRITE-OPTIONS...]
#
#   HEX...                 written one after the other into the same part
#   --running              start each write only once the part runs a program
#                          (its bootloader has given up waiting), so that it is
#                          the Reset the tool asks for that wakes the
#                          bootloader; every file but the last must then start
#                          a program at 0 (one that does not lets the part run
#                          back into the bootloader)
#
#   --expect-port PORTx:N  after the last write, the program must drive pin N
#                          of port x up and down (four level changes at least)
#   --corrupt-byte N       flip the lowest bit of the Nth byte the host sends
#                          from when the tool asks for Reset (each write), to
#                          see a frame refused
#   --dump DIR             copy what the part holds after the run into DIR:
#                          `memory` (program memory), `eeprom`, `events`
#   --zelvor, --bridge     the tool and the module (default: the build/ tree)
#   WRITE-OPTIONS          passed to `zelvor write` (say, --json); the script
#                          gives it --trace=LOG itself, for the answer times
#
# Like a person at the board: when the tool asks for Reset, Reset is pressed
# if the part runs a program; if it is in its bootloader, which is listening
# then (for 1.4 s after a reset or after the host's last byte, and for good
# if no program starts), the tool goes on without it. The exit status is that
# of the first write that failed (the writes after it are not made), or 1
# when an expectation fails. The last line gives the pacing figures.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

hexes=()
expect_port=
corrupt_byte=
running=
dump_dir=
zelvor=$top/build/bin/zelvor
bridge=$top/build/lib/libzelvor_gpsim_bridge.so
write_options=()
while [ $# -gt 0 ]; do
  case $1 in
    --expect-port) expect_port=$2; shift 2 ;;
    --dump) dump_dir=$2; shift 2 ;;
    --corrupt-byte) corrupt_byte=$2; shift 2 ;;
    --running) running=1; shift ;;
    --zelvor) zelvor=$2; shift 2 ;;
    --bridge) bridge=$2; shift 2 ;;
    --) shift; write_options=("$@"); break ;;
    -*) echo "pic-peer: unknown option $1" >&2; exit 2 ;;
    *) hexes+=("$1"); shift ;;
  esac
done
[ ${#hexes[@]} -gt 0 ] || { sed -n '5,25p' "$0" >&2; exit 2; }
for hex in "${hexes[@]}"; do
  [ -f "$hex" ] || { echo "pic-peer: no file $hex" >&2; exit 2; }
done
command -v gpsim >/dev/null || { echo "pic-peer: gpsim is not installed (package gpsim)" >&2; exit 2; }
[ -f "$bridge" ] || { echo "pic-peer: no gpsim module at $bridge (build with gpsim-dev and libglib2.0-dev installed)" >&2; exit 2; }
[ -x "$zelvor" ] || { echo "pic-peer: no tool at $zelvor" >&2; exit 2; }
# gpsim looks a relative library path up on its own terms.
bridge=$(realpath "$bridge")
zelvor=$(realpath "$zelvor")
probe_pin=
if [ -n "$expect_port" ]; then
  [[ $expect_port =~ ^PORT([A-E]):([0-7])$ ]] ||
    { echo "pic-peer: --expect-port takes PORTx:N, such as PORTB:0" >&2; exit 2; }
  probe_pin=port${BASH_REMATCH[1],,}${BASH_REMATCH[2]}
fi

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

# wait_for FILE PATTERN [SECONDS]: until a line of FILE matches (grep -E);
# gpsim ending first, or stopping at its prompt because the module or a
# command failed, fails at once.
wait_for() {
  local deadline=$((SECONDS + ${3:-60}))
  until grep -aqE -- "$2" "$1" 2>/dev/null; do
    kill -0 "$gpsim_pid" 2>/dev/null || fail "gpsim ended"
    ! grep -aq 'not created\|\*\*\*ERROR' "$dir/gpsim.log" || fail "gpsim could not set the peer up"
    ((SECONDS < deadline)) || fail "'$2' did not show in $(basename "$1") within ${3:-60} s"
    sleep 0.05
  done
}

mkfifo "$dir/control"
{
  echo "processor p18f2550"
  echo "load $top/firmware/bootloader.hex"
  # the board's 24 MHz, as the bootloader's configuration sets it
  echo "frequency 24000000"
  echo "module library $bridge"
  echo "module load zelvor_bridge bridge"
  echo "node host_to_pic"
  echo "attach host_to_pic portc7 bridge.tx"
  echo "node pic_to_host"
  echo "attach pic_to_host portc6 bridge.rx"
  if [ -n "$probe_pin" ]; then
    echo "node probed"
    echo "attach probed $probe_pin bridge.probe"
  fi
  echo "run"
} >"$dir/peer.stc"
# Output line-buffered, so that what gpsim printed is there if it is stopped.
ZELVOR_PEER_DIR=$dir timeout 600 stdbuf -oL gpsim -i -c "$dir/peer.stc" </dev/null >"$dir/gpsim.log" 2>&1 &
gpsim_pid=$!

wait_for "$dir/events" '^pty '
pty=$(awk '/^pty /{print $2; exit}' "$dir/events")

# wait_for_program N: until the part has started the program N times in all
# (the bootloader has stopped listening).
wait_for_program() {
  local deadline=$((SECONDS + 60))
  until [ "$(grep -c '^program ' "$dir/events")" -ge "$1" ]; do
    kill -0 "$gpsim_pid" 2>/dev/null || fail "gpsim ended"
    ((SECONDS < deadline)) || fail "the part did not start the program within 60 s"
    sleep 0.05
  done
}

# press_reset_if_running: asks the part where it runs and presses Reset if
# that is the program (from 0x0008 up to the bootloader at 0x7F40).
press_reset_if_running() {
  local states pc
  states=$(grep -c '^state ' "$dir/events" || true)
  echo state >"$dir/control"
  until [ "$(grep -c '^state ' "$dir/events")" -gt "$states" ]; do
    kill -0 "$gpsim_pid" 2>/dev/null || fail "gpsim ended"
    sleep 0.02
  done
  pc=$(awk '/^state /{pc=$3} END{sub("pc=", "", pc); print pc}' "$dir/events")
  if ((pc >= 0x0008 && pc < 0x7F40)); then
    echo reset >"$dir/control"
  else
    echo "pic-peer: the bootloader is listening already (at $pc); Reset not pressed"
  fi
}

programs=0
status=0
for hex in "${hexes[@]}"; do
  if [ -n "$running" ]; then
    programs=$((programs + 1))
    wait_for_program $programs
  fi
  timeout 120 "$zelvor" write "$(realpath "$hex")" --port "$pty" --trace="$dir/trace" "${write_options[@]}" \
    >"$dir/tool.out" 2>&1 &
  tool_pid=$!
  # (a tool that ends first, on a file it refuses, is not asked for Reset)
  until grep -q 'Press Reset on the Zelvor Board' "$dir/tool.out" 2>/dev/null || ! kill -0 "$tool_pid" 2>/dev/null; do
    kill -0 "$gpsim_pid" 2>/dev/null || fail "gpsim ended"
    sleep 0.05
  done
  if grep -q 'Press Reset on the Zelvor Board' "$dir/tool.out"; then
    [ -z "$corrupt_byte" ] || echo "corrupt $corrupt_byte" >"$dir/control"
    press_reset_if_running
  fi
  wait "$tool_pid" || status=$?
  tool_pid=
  cat "$dir/tool.out"
  # What the tool's 200 ms answer time-out sees: from a frame's checksum to
  # its answer, by the tool's own clock (the trace's microseconds). The
  # handshake is left out: its answer waits for the Reset press.
  answer=$(awk '$2 == "->" && $4 == "checksum" {sent = $1}
                $2 == "<-" && sent != "" {if ($1 - sent > max) max = $1 - sent; sent = ""; n++}
                END {if (n) printf "%.1f", max / 1000}' "$dir/trace" 2>/dev/null)
  [ -z "$answer" ] || echo "pic-peer: slowest frame answer ${answer} ms after its checksum"
  [ "$status" -eq 0 ] || break
  programs=$(grep -c '^program ' "$dir/events" || true)
done

if [ "$status" -eq 0 ] && [ -n "$expect_port" ]; then
  # The bootloader starts the program 1.4 s after the last frame.
  wait_for_program $((programs + 1))
  started=$(awk '/^program /{t=$2} END{print t}' "$dir/events")
  changes=0
  deadline=$((SECONDS + 60))
  while :; do
    changes=$(awk -v t="$started" '/^probe /{if ($3 >= t) n++} END{print n+0}' "$dir/events")
    [ "$changes" -lt 4 ] || break
    ((SECONDS < deadline)) || fail "$expect_port changed level $changes times after the program started, not 4"
    sleep 0.05
  done
  last=$(awk '/^probe /{t=$3} END{print t}' "$dir/events")
  echo "pic-peer: $expect_port changed level $changes times between ${started} s and ${last} s (simulated)"
fi

echo pace >"$dir/control"
wait_for "$dir/events" '^pace '
if [ -n "$dump_dir" ]; then
  echo dump >"$dir/control"
  wait_for "$dir/events" '^dumped'
  mkdir -p "$dump_dir"
  cp "$dir/memory" "$dir/eeprom" "$dir/events" "$dump_dir/"
fi
echo "pic-peer: $(awk '/^pace /{line=$0} END{print line}' "$dir/events")"
exit "$status"
