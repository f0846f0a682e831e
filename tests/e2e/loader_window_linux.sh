#!/usr/bin/env bash
# zelvor-bootloader as its users meet it, on an Xvfb screen of the script's
# own: found by its title and driven with xdotool's keys and clicks, against
# the simulated board on a pseudo-terminal that a fake sysfs tree offers as
# the board's port. What the window shows is read from the lines it writes
# with ZELVOR_WINDOW_REPORT set. Called as: loader_window_linux.sh EXAMPLES
# ZELVOR LOADER. With ZELVOR_SCREENSHOT set, the window as first shown is
# saved there.
set -euo pipefail
E2E_DIR=$(cd "$(dirname "$0")" && pwd)
LOADER=$3
# lib.sh takes a third argument for Wine.
set -- "$1" "$2"
source "$E2E_DIR/lib.sh"
[ -x "$LOADER" ] || fail "the loader window $LOADER is missing"
source "$E2E_DIR/screen.sh"
command -v import >/dev/null || fail "import (package imagemagick) is needed"

make_workdir
start_screen
example=$EXAMPLES/blink.hex
# The Close button's place in the window, from the layout table: Panel1 is
# at 0,96 and the button at 226,4 in it, 57 by 25.
close_button=(226 100 57 25)

# A sysfs tree whose board's tty is the simulated board's pseudo-terminal:
# the kernel names a tty in a folder of /dev with '!' for '/'.
sys=$WORK/sys
export ZELVOR_SYSFS_ROOT=$sys
# usb_board BUSPORT [TTY]: a board's USB device, with its tty when given.
usb_board() {
  local d=$sys/devices/pci0000:00/0000:00:14.0/usb1/$1
  mkdir -p "$d"
  echo 0403 >"$d/idVendor"
  echo 8150 >"$d/idProduct"
  echo "Zelvor Serial Port" >"$d/product"
  ln -sr "$d" "$sys/bus/usb/devices/$1"
  [ -n "${2:-}" ] || return 0
  local interface=$d/$1:1.0
  mkdir -p "$interface/$2/tty/$2"
  ln -sr "$sys/bus/usb/drivers/ftdi_sio" "$interface/driver"
  ln -sr "$interface/$2" "$interface/$2/tty/$2/device"
  ln -sr "$interface/$2/tty/$2" "$sys/class/tty/$2"
}
offer_no_board() {
  rm -rf "$sys"
  mkdir -p "$sys/class/tty" "$sys/bus/usb/devices" "$sys/bus/usb/drivers/ftdi_sio"
}
offer_board() {
  offer_no_board
  usb_board 1-2 "$(echo "${1#/dev/}" | tr / '!')"
}

# Started with a HEX file: it writes the board by itself and ends with 0.
mkdir -p "$WORK/argument"
start_board "$WORK/argument"
offer_board "$BOARD_PORT"
log=$WORK/argument.log
start_window "$log" "$example"
wait_window
[ "$WINDOW_STATUS" = 0 ] || { cat "$log" >&2; fail "a written file ended with $WINDOW_STATUS"; }
grep -qxF "file: $example" "$log" || fail "the file box did not show the argument"
[ "$(last_status "$log")" = "Program Written Successfully" ] ||
  { cat "$log" >&2; fail "the write did not succeed"; }
stop_board
expect_board_holds "$example" "$WORK/argument"
echo "ok: started with a file, it writes the board and ends with 0"

# A file name that is not UTF-8 (Linux names are bytes) is written by its own
# bytes, as `zelvor write` writes it, and the window ends as for any file.
mkdir -p "$WORK/bytes"
odd=$WORK/bytes/$'bad\xe9.hex'
cp "$example" "$odd"
start_board "$WORK/bytes"
offer_board "$BOARD_PORT"
log=$WORK/bytes.log
start_window "$log" "$odd"
wait_window
[ "$WINDOW_STATUS" = 0 ] || { cat "$log" >&2; fail "a name that is not UTF-8 ended with $WINDOW_STATUS"; }
[ "$(last_status "$log")" = "Program Written Successfully" ] ||
  { cat "$log" >&2; fail "a name that is not UTF-8 was not written"; }
stop_board
expect_board_holds "$example" "$WORK/bytes"
echo "ok: a file name that is not UTF-8 is written as given"

# A missing file: the status says so and the window stays until Close.
log=$WORK/missing.log
start_window "$log" "$WORK/missing.hex"
find_window
wait_for_text "$log" '^status: Cannot Read HEX File$'
wait_for_text "$log" '^focus: btnWrite$'
kill -0 "$WINDOW_PID" 2>/dev/null || fail "the window went after a missing file"
click_control "${close_button[@]}"
wait_window
[ "$WINDOW_STATUS" = 0 ] || fail "Close ended the program with $WINDOW_STATUS"
[ "$(last_status "$log")" = "Cannot Read HEX File" ] || fail "the last status was $(last_status "$log")"
echo "ok: a missing file leaves Cannot Read HEX File, Close ends it"

# Close during the handshake: the write is cancelled, the program ends, and
# no frame reaches the board.
mkdir -p "$WORK/close"
start_board "$WORK/close" --never-answer
offer_board "$BOARD_PORT"
log=$WORK/close.log
start_window "$log" "$example"
find_window
wait_for_text "$log" '^status: Press Reset on the Zelvor Board$'
click_control "${close_button[@]}"
wait_window
[ "$WINDOW_STATUS" = 0 ] || fail "Close during the handshake ended the program with $WINDOW_STATUS"
[ "$(last_status "$log")" = "Download Cancelled" ] || fail "the last status was $(last_status "$log")"
stop_board
! grep -qv '^:00000001FF' "$WORK/close/board.hex" || fail "a frame reached the board after Close"
echo "ok: Close during the handshake cancels and sends no frame"

# No board yet, one attached without a driver: the status line's tooltip says
# why. The board is then plugged in, and Enter, pressed on the keyboard that
# went back to Write, writes again; the file box still holds the argument, so
# the window closes.
mkdir -p "$WORK/retry"
offer_no_board
usb_board 1-7
log=$WORK/retry.log
start_window "$log" "$example"
find_window
wait_for_text "$log" '^status: Cannot find the Zelvor Board$'
# The reason comes once the Write action has ended.
wait_for_text "$log" '^reason: .*1-7.* no serial port'
start_board "$WORK/retry"
offer_board "$BOARD_PORT"
press_keys Return
wait_window
[ "$WINDOW_STATUS" = 0 ] || { cat "$log" >&2; fail "the second write ended with $WINDOW_STATUS"; }
[ "$(last_status "$log")" = "Program Written Successfully" ] || fail "the last status was $(last_status "$log")"
stop_board
expect_board_holds "$example" "$WORK/retry"
echo "ok: Enter after a failure writes again, and the window closes"

# Started by hand: it asks for a file, the keyboard takes it (Tab, Tab to
# the file box) and Enter writes it; the window then stays.
mkdir -p "$WORK/typed"
start_board "$WORK/typed"
offer_board "$BOARD_PORT"
log=$WORK/typed.log
start_window "$log"
find_window
wait_for_text "$log" '^status: Browse to a HEX file and click "Write"$'
wait_for_text "$log" '^focus: btnWrite$'
import -window root "$WORK/shot.png"
[ "$(identify -format %k "$WORK/shot.png")" -gt 8 ] || fail "the screenshot is blank"
if [ -n "${ZELVOR_SCREENSHOT:-}" ]; then
  eval "$(timeout 60 xdotool getwindowgeometry --shell "$WINDOW")"
  # The window and a margin of the empty screen around it.
  convert "$WORK/shot.png" -crop "$((WIDTH + 40))x$((HEIGHT + 40))+$((X - 20))+$((Y - 20))" +repage \
    "$ZELVOR_SCREENSHOT"
fi
press_keys Tab Tab
wait_for_text "$log" '^focus: txtFile$'
timeout 60 xdotool type --delay 5 "$example"
press_keys Return
wait_for_text "$log" '^status: Program Written Successfully$'
kill -0 "$WINDOW_PID" 2>/dev/null || fail "the window closed after writing a file typed by hand"
press_keys alt+c
wait_window
[ "$WINDOW_STATUS" = 0 ] || fail "Alt+C ended the program with $WINDOW_STATUS"
stop_board
expect_board_holds "$example" "$WORK/typed"
echo "ok: started by hand, a typed path is written and the window stays until Alt+C"
