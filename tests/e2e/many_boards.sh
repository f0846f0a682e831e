#!/usr/bin/env bash
# Several boards written at once through the real serial code: each board a
# simulated one on a pseudo-terminal (under Wine, a COM port of its own).
# One board's failure leaves the others written; the summary names each
# board's outcome; Ctrl+C cancels every board; --all finds them all.
set -euo pipefail
E2E_DIR=$(cd "$(dirname "$0")" && pwd)
source "$E2E_DIR/lib.sh"
COMS=(COM35 COM36 COM37 COM38)

make_workdir
contiguous=$WORK/contiguous.hex
srec_cat -generate 0 0x400 -repeat-data 0x0A 0x0D 0x11 0x13 0x5A -o "$contiguous" -intel
hex=$(tool_path "$contiguous")

# start_boards NAME FAULTS...: a board for each FAULTS (its options separated
# by blanks, "-" for none) in $WORK/NAME/N; sets PORTS and PIDS.
start_boards() {
  local name=$1 i=0 faults
  shift
  PORTS=()
  PIDS=()
  for faults in "$@"; do
    mkdir -p "$WORK/$name/$i"
    BOARD_COM=${COMS[$i]}
    [ "$faults" = - ] && faults=
    # shellcheck disable=SC2086 # the fault options are words
    start_board "$WORK/$name/$i" $faults
    PORTS+=("$BOARD_PORT")
    PIDS+=("$BOARD_PID")
    CHILDREN+=("$BOARD_PID")
    i=$((i + 1))
  done
  BOARD_PID=
}

stop_boards() {
  local pid
  for pid in "${PIDS[@]}"; do
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
}

# port_args: --port for each of PORTS, in order.
port_args() {
  local port
  for port in "${PORTS[@]}"; do printf -- '--port\n%s\n' "$port"; done
}

# plain_lines LOG: the log's lines without the carriage returns Windows ends them with.
plain_lines() {
  tr -d '\r' <"$1" >"$1.lf" && mv "$1.lf" "$1"
}

# write_boards LOG EXPECTED_STATUS ARGS...: the tool's exit status is EXPECTED_STATUS.
write_boards() {
  local log=$1 expected=$2 status=0
  shift 2
  run_tool write "$hex" "$@" 2>"$log" >/dev/null || status=$?
  plain_lines "$log"
  [ "$status" = "$expected" ] || { cat "$log" >&2; fail "exit status $status, expected $expected"; }
}

# expect_summary LOG PORT TEXT: the summary after the write gives TEXT for PORT.
# The port column is as wide as the longest name, so /dev/pts/3 beside
# /dev/pts/10 is followed by more spaces than two.
expect_summary() {
  sed -n '/^Summary:$/,$p' "$1" | sed -E 's/   +/  /g' | grep -Fq "  $2  $3" ||
    { cat "$1" >&2; fail "the summary does not give '$3' for $2"; }
  sed -n '/^Summary:$/,$p' "$1" | grep -F "  $2  " | grep -Eq ' [0-9]+\.[0-9]{2} s$' ||
    fail "the summary gives no time for $2"
}

# One board refuses a frame: the other two are written all the same.
start_boards refused - "--refuse-code 0x0100" -
mapfile -t args < <(port_args)
log=$WORK/refused.log
write_boards "$log" 6 "${args[@]}"
stop_boards
for i in 0 2; do
  expect_board_holds "$contiguous" "$WORK/refused/$i"
  expect_summary "$log" "${PORTS[$i]}" "Program Written Successfully"
  grep -Fxq "${PORTS[$i]}: Writing Program to Zelvor Board" "$log" || fail "no status line for ${PORTS[$i]}"
  grep -Fxq "${PORTS[$i]}: 100%" "$log" || fail "no quarter lines for ${PORTS[$i]}"
done
expect_summary "$log" "${PORTS[1]}" "Download failed at Code address \$0140"
grep -Fxq "${PORTS[1]}: Download failed at Code address \$0140" "$log" || fail "the failure was not shown as it came"
tail -n1 "$log" | grep -Eq '^2 of 3 boards written, [0-9]+\.[0-9]{2} s in all$' ||
  fail "no total: $(tail -n1 "$log")"
echo "ok: a refused frame on one board of three, exit 6"

# The exit status is the first failed board's in the order given.
start_boards order "--bad-handshake" "--refuse-code 0x0100"
write_boards "$WORK/order1.log" 5 --port "${PORTS[0]}" --port "${PORTS[1]}"
write_boards "$WORK/order2.log" 6 --port "${PORTS[1]}" --port "${PORTS[0]}"
expect_summary "$WORK/order2.log" "${PORTS[0]}" "Invalid Response from Zelvor Board"
stop_boards
echo "ok: the exit status follows the order of the ports"

# A port that is not there fails as on a single write, and the summary gives
# it the same hints.
start_boards missing -
if [ "$PLATFORM" = linux ]; then missing=/dev/ttyZELVORNOPE; else missing=COM49; fi
write_boards "$WORK/missing.log" 4 --port "${PORTS[0]}" --port "$missing"
stop_boards
expect_summary "$WORK/missing.log" "$missing" "Problem Opening Port $missing"
sed -n '/^Summary:$/,$p' "$WORK/missing.log" | grep -Fq "hint: 'zelvor ports' lists the ports" ||
  { cat "$WORK/missing.log" >&2; fail "the summary gives the missing port no hint"; }
echo "ok: a missing port among several, with its hints in the summary"

# On a terminal the boards' lines are redrawn in place, unless the trace
# shares the stream: its lines would tear them, so each status comes plainly.
if [ "$PLATFORM" = linux ] && command -v script >/dev/null; then
  start_boards tty - -
  script -qec "$(printf '%q ' "${TOOL[@]}" write "$hex" --port "${PORTS[0]}" --port "${PORTS[1]}" \
    --trace) </dev/null" /dev/null >"$WORK/tty.log" || true
  stop_boards
  if grep -q $'\x1b\[[0-9]*A' "$WORK/tty.log"; then fail "the lines were redrawn among the trace's"; fi
  plain_lines "$WORK/tty.log"
  grep -Fxq "${PORTS[1]}: Writing Program to Zelvor Board" "$WORK/tty.log" ||
    { cat "$WORK/tty.log" >&2; fail "no plain status line beside the trace"; }
  grep -q "^${PORTS[0]} .* -> C1  handshake" "$WORK/tty.log" || fail "no trace on the terminal"
  echo "ok: several boards with the trace on a terminal"
fi

# --json and --trace reach every board: events of each board under its
# port, one result per board, the summary last; one trace with every board's
# lines under its port.
start_boards options - "--refuse-code 0x0100" -
mapfile -t args < <(port_args)
events=$WORK/events.json
status=0
run_tool write "$hex" "${args[@]}" --json "--trace=$(tool_path "$WORK/trace.log")" \
  >"$events" 2>"$WORK/options.log" || status=$?
stop_boards
plain_lines "$events"
plain_lines "$WORK/trace.log"
[ "$status" = 6 ] || { cat "$WORK/options.log" >&2; fail "exit status $status, expected 6"; }
python3 - "$events" "${PORTS[@]}" <<'PY' || fail "the JSON events of several boards are wrong"
import json, sys
lines = [json.loads(line) for line in open(sys.argv[1])]
ports = sys.argv[2:]
results = {o["port"]: o for o in lines if o["type"] == "result"}
assert sorted(results) == sorted(ports), results
assert results[ports[0]]["exit_status"] == 0 and results[ports[0]]["success"]
assert results[ports[1]]["exit_status"] == 6
assert results[ports[1]]["failure"] == "Download failed at Code address $0140"
assert results[ports[2]]["exit_status"] == 0 and results[ports[2]]["success"]
summary = lines[-1]
assert summary["type"] == "summary" and summary["exit_status"] == 6, summary
assert [b["port"] for b in summary["boards"]] == ports
assert all("port" in o for o in lines[:-1])
PY
for i in 0 1 2; do
  grep -q "^${PORTS[$i]} .* -> C1  handshake" "$WORK/trace.log" || fail "no trace lines for ${PORTS[$i]}"
done
grep -q "^${PORTS[0]} .*code frame at \$0000" "$WORK/trace.log" || fail "no code frame in the trace of ${PORTS[0]}"

# --timeout reaches every board: each silent board is given up on its own.
# Only silent boards run under the limit, so a board slow to answer on a busy
# machine cannot be taken for a silent one.
start_boards silent --never-answer --never-answer
mapfile -t args < <(port_args)
status=0
run_tool write "$hex" "${args[@]}" --json --timeout 1 >"$WORK/silent.json" 2>"$WORK/silent.log" ||
  status=$?
stop_boards
plain_lines "$WORK/silent.json"
[ "$status" = 5 ] || { cat "$WORK/silent.log" >&2; fail "exit status $status, expected 5"; }
python3 - "$WORK/silent.json" "${PORTS[@]}" <<'PY' || fail "the silent boards were not each given up"
import json, sys
lines = [json.loads(line) for line in open(sys.argv[1])]
results = {o["port"]: o for o in lines if o["type"] == "result"}
assert sorted(results) == sorted(sys.argv[2:]), results
for result in results.values():
    assert result["exit_status"] == 5, result
    assert result["reason"] == "No answer from the Zelvor Board within 1 s", result
PY
echo "ok: --json, --trace and --timeout on each of several boards"

# Ctrl+C while three boards wait for the handshake cancels all three.
start_boards cancel --never-answer --never-answer --never-answer
mapfile -t args < <(port_args)
log=$WORK/cancel.log
start_writer "$log" write "$hex" "${args[@]}"
for port in "${PORTS[@]}"; do
  wait_for_text "$log" "^$port: Press Reset on the Zelvor Board\$"
done
kill -INT "$WRITER"
status=0
wait "$WRITER" || status=$?
plain_lines "$log"
[ "$status" = 7 ] || { cat "$log" >&2; fail "a cancelled write exited $status, expected 7"; }
for port in "${PORTS[@]}"; do
  expect_summary "$log" "$port" "Download Cancelled"
  grep -Fxq "$port: Download Cancelled" "$log" || fail "$port was not cancelled"
done
stop_boards
echo "ok: Ctrl+C cancels every board, exit 7"

# --all: every board the search finds, none, or one like a single write.
# offer_boards PORT...: the boards on these ports, and a converter that is no
# board, as the search sees them.
if [ "$PLATFORM" = linux ]; then
  # A sysfs tree whose boards' ttys are the pseudo-terminals: the kernel
  # names a tty in a folder of /dev with '!' for '/' (pts!3 is /dev/pts/3).
  sys=$WORK/sys
  export ZELVOR_SYSFS_ROOT=$sys
  # usb_tty BUSPORT PRODUCT TTY
  usb_tty() {
    local d=$sys/devices/pci0000:00/0000:00:14.0/usb1/$1
    local interface=$d/$1:1.0
    mkdir -p "$d" "$interface/$3/tty/$3"
    echo 0403 >"$d/idVendor"
    echo "$2" >"$d/idProduct"
    ln -sr "$d" "$sys/bus/usb/devices/$1"
    ln -sr "$sys/bus/usb/drivers/ftdi_sio" "$interface/driver"
    ln -sr "$interface/$3" "$interface/$3/tty/$3/device"
    ln -sr "$interface/$3/tty/$3" "$sys/class/tty/$3"
  }
  offer_boards() {
    local i=2 port
    rm -rf "$sys"
    mkdir -p "$sys/class/tty" "$sys/bus/usb/devices" "$sys/bus/usb/drivers/ftdi_sio"
    usb_tty 1-1 6001 ttyUSB0
    for port in "$@"; do
      usb_tty "1-$i" 8150 "$(echo "${port#/dev/}" | tr / '!')"
      i=$((i + 1))
    done
  }
else
  offer_boards() {
    local port
    withdraw_ports
    for port in "$@"; do
      add_port_keys "VID_0403+PID_8150+ZE2E$port" "$port" "Zelvor Serial Port ($port)" "$BOARD_HARDWARE_ID"
    done
    add_port_keys VID_0403+PID_6001+ZE2ECOM38 COM38 "USB Serial Port (COM38)" 'FTDIBUS\COMPORT&VID_0403&PID_6001'
  }
fi

start_boards all - - -
offer_boards "${PORTS[@]}"
# The search's order is the port names' text order.
mapfile -t sorted < <(printf '%s\n' "${PORTS[@]}" | LC_ALL=C sort -f)
log=$WORK/all.log
write_boards "$log" 0 --all
grep -Fxq "Zelvor boards on ${sorted[0]}, ${sorted[1]}, ${sorted[2]}" "$log" ||
  { cat "$log" >&2; fail "the boards found were not named in order"; }
for port in "${PORTS[@]}"; do expect_summary "$log" "$port" "Program Written Successfully"; done
stop_boards
for i in 0 1 2; do expect_board_holds "$contiguous" "$WORK/all/$i"; done
echo "ok: --all writes every board found"

start_boards one -
offer_boards "${PORTS[0]}"
log=$WORK/one.log
write_boards "$log" 0 --all
grep -Fxq "Zelvor board on ${PORTS[0]}" "$log" || { cat "$log" >&2; fail "the one board was not named"; }
expect_last_status "$log" "Program Written Successfully"
if grep -q '^Summary:$' "$log"; then fail "one board found is not written as a single board"; fi
stop_boards
expect_board_holds "$contiguous" "$WORK/one/0"
echo "ok: --all with one board writes it as a single write"

offer_boards
write_boards "$WORK/none.log" 5 --all
expect_last_status "$WORK/none.log" "Cannot find the Zelvor Board"
echo "ok: --all without a board"
