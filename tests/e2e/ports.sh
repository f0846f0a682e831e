#!/usr/bin/env bash
# Finding the board's port as a user meets it: 'ports' lists the serial ports
# and marks the board, and 'write' without --port finds it. Linux reads a
# sysfs tree laid out here; under Wine the board's COM port is described by
# registry keys added to the prefix, as the FTDI driver would add them.
set -euo pipefail
E2E_DIR=$(cd "$(dirname "$0")" && pwd)
BOARD_COM=COM7
source "$E2E_DIR/lib.sh"

make_workdir
hex="$EXAMPLES/blink.hex"

# expect_json_ports FILE EXPECTED: the port names of the JSON listing, each
# followed by * when it is the board, in order.
expect_json_ports() {
  local got
  got=$(python3 -c '
import json, sys
rows = json.load(open(sys.argv[1]))
print(" ".join(r["port"] + ("*" if r["board"] else "") for r in rows))
for r in rows:
    assert set(r) == {"port", "description", "hardware_id", "latency_ms", "board"}, r
' "$1") || fail "not a JSON listing: $(cat "$1")"
  [ "$got" = "$2" ] || fail "ports were '$got', expected '$2'"
  echo "ok: ports $2"
}

if [ "$PLATFORM" = linux ]; then
  sys=$WORK/sys
  bus=$sys/devices/pci0000:00/0000:00:14.0/usb1
  mkdir -p "$sys/class/tty" "$sys/bus/usb/devices" "$sys/bus/usb/drivers/ftdi_sio"
  # usb_device BUSPORT VENDOR PRODUCT NAME
  usb_device() {
    local d=$bus/$1
    mkdir -p "$d"
    echo "$2" >"$d/idVendor"
    echo "$3" >"$d/idProduct"
    echo "$4" >"$d/product"
    echo FTDI >"$d/manufacturer"
    echo "ZT$1" >"$d/serial"
    ln -sr "$d" "$sys/bus/usb/devices/$1"
  }
  # usb_tty BUSPORT TTY: a tty of ftdi_sio on the device's first interface.
  usb_tty() {
    local interface=$bus/$1/$1:1.0
    local dir=$interface/$2/tty/$2
    mkdir -p "$dir"
    echo 16 >"$interface/$2/latency_timer"  # the FTDI driver's default
    ln -sr "$sys/bus/usb/drivers/ftdi_sio" "$interface/driver"
    ln -sr "$interface/$2" "$dir/device"
    ln -sr "$dir" "$sys/class/tty/$2"
  }
  usb_device 1-1 0403 6001 "FT232R USB UART"
  usb_tty 1-1 ttyUSB0
  usb_device 1-2 0403 8150 "Zelvor Serial Port"
  usb_tty 1-2 ttyUSB3
  usb_device 1-4 0403 8150 "Zelvor Serial Port"
  usb_tty 1-4 ttyUSB10
  mkdir -p "$sys/devices/platform/serial8250/tty/ttyS0"
  ln -sr "$sys/devices/platform/serial8250/tty/ttyS0" "$sys/class/tty/ttyS0"
  usb_device 1-7 0403 8150 "Zelvor Serial Port"  # no driver has taken it
  export ZELVOR_SYSFS_ROOT=$sys

  run_tool ports --json >"$WORK/ports.json" 2>"$WORK/ports.err"
  expect_json_ports "$WORK/ports.json" "/dev/ttyUSB0 /dev/ttyUSB10* /dev/ttyUSB3"
  grep -q "1-7 has no serial port yet" "$WORK/ports.err" || fail "the unbound board was not reported"
  run_tool ports >"$WORK/ports.txt"
  grep -q '^\* /dev/ttyUSB10 .* 16 ms ' "$WORK/ports.txt" || fail "the board is not marked: $(cat "$WORK/ports.txt")"
  grep -q "ttyUSB10 waits 16 ms .*/sys/bus/usb-serial/devices/ttyUSB10/latency_timer" "$WORK/ports.txt" ||
    fail "no advice on the latency timer: $(cat "$WORK/ports.txt")"
  python3 -c 'import json,sys; r={x["port"]:x for x in json.load(open(sys.argv[1]))}; assert r["/dev/ttyUSB10"]["latency_ms"] == 16' \
    "$WORK/ports.json" || fail "the latency timer is not in the JSON listing"
  echo "ok: ports marks the board and shows its latency timer"

  # The board's tty exists only in the tree laid out here, so the search
  # finds it and the open then fails on the real /dev.
  expect_failure "Problem Opening Port /dev/ttyUSB10" write "$hex"
  grep -qx "Zelvor board on /dev/ttyUSB10" "$WORK/err.log" || fail "the port found was not named"

  rm "$sys/class/tty/ttyUSB3" "$sys/class/tty/ttyUSB10"
  expect_failure "Cannot find the Zelvor Board" write "$hex"
  grep -q "ftdi_sio/new_id" "$WORK/err.log" || fail "no advice for the unbound boards"
  exit 0
fi

# Under Wine: the board on COM7, a decoy FTDI port on COM8.
offer_board COM7
add_port_keys VID_0403+PID_6001+A50285BI COM8 "USB Serial Port (COM8)" 'FTDIBUS\COMPORT&VID_0403&PID_6001'

run_tool ports --json >"$WORK/ports.json"
python3 - "$WORK/ports.json" <<'PY' || fail "COM7 is not listed as the board: $(cat "$WORK/ports.json")"
import json, sys
rows = {r["port"]: r for r in json.load(open(sys.argv[1]))}
assert rows["COM7"]["board"] and rows["COM7"]["description"] == "Zelvor Serial Port (COM7)", rows
assert rows["COM7"]["hardware_id"] == "FTDIBUS\\COMPORT&VID_0403&PID_8150", rows
assert not rows["COM8"]["board"], rows
assert rows["COM7"]["latency_ms"] == 16, rows
PY
echo "ok: ports lists COM7 as the board"

start_board "$WORK"
run_tool write "$(tool_path "$hex")" 2>"$WORK/write.log" ||
  { cat "$WORK/write.log" >&2; fail "the write without --port failed"; }
grep -q "Zelvor board on COM7" "$WORK/write.log" || fail "the port found was not named"
expect_last_status "$WORK/write.log" "Program Written Successfully"
stop_board
expect_board_holds "$hex" "$WORK"
echo "ok: write found COM7"

remove_port_keys VID_0403+PID_8150+ZE2ECOM7 COM7
expect_failure "Cannot find the Zelvor Board" write "$(tool_path "$hex")"
