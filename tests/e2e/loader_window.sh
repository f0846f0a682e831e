#!/usr/bin/env bash
# ZelvorBootloader.exe as its users meet it, on a Wine desktop drawn into an
# Xvfb screen of the script's own and driven from outside by window_driver.exe.
# Called as: loader_window.sh EXAMPLES ZELVOR WINE LOADER_EXE DRIVER_EXE.
# With ZELVOR_SCREENSHOT set, the window as first shown is saved there.
set -euo pipefail
E2E_DIR=$(cd "$(dirname "$0")" && pwd)
BOARD_COM=COM23
source "$E2E_DIR/lib.sh"
DRIVER_EXE=$5
[ "$PLATFORM" = windows ] || fail "the loader window needs Wine"
command -v Xvfb >/dev/null || fail "Xvfb (package xvfb) is needed"
command -v import >/dev/null || fail "import (package imagemagick) is needed"

make_workdir
DESKTOP=zelvor-e2e-$$

# drive NAME DRIVER_ARGS...: runs the loader under window_driver.exe on the
# script's Wine desktop, whose x11 driver draws into the Xvfb screen while the
# prefix's other programs stay headless.
drive() {
  local name=$1
  shift
  local log="$WORK/$name.driver.log"
  : >"$log"
  "$WINE" explorer "/desktop=$DESKTOP,800x600,x11" "$DRIVER_EXE" "$(tool_path "$log")" \
    "$ZELVOR_EXE" "$@" </dev/null >"$WORK/$name.wine.log" 2>&1 &
  local desktop=$!
  CHILDREN+=("$desktop")
  local verdict=
  for _ in $(seq 2400); do
    verdict=$(grep -E '^(PASS|FAIL)' "$log" || true)
    [ -n "$verdict" ] && break
    if [ -n "${MARK:-}" ] && [ -e "$MARK" ]; then
      "$ON_MARK"
      rm -f "$MARK"
    fi
    sleep 0.05
  done
  [ "$verdict" = PASS ] || { cat "$log" >&2; fail "$name: ${verdict:-no verdict from the driver}"; }
  echo "ok: $name"
}

# The window as the user first sees it, with the title bar that Wine's
# desktop draws.
take_screenshot() {
  import -window root "$WORK/shot.png"
  [ "$(identify -format %k "$WORK/shot.png")" -gt 8 ] || fail "the screenshot is blank"
  if [ -n "${ZELVOR_SCREENSHOT:-}" ]; then
    # Only the window and a margin: the rest is the empty desktop.
    convert "$WORK/shot.png" -crop 490x190+155+205 +repage "$ZELVOR_SCREENSHOT"
  fi
}

# code_at_0100 FILE: a program with code in the frame from 0x0100 on.
code_at_0100() {
  srec_cat -generate 0 4 -repeat-data 0x80 0xEF 0x00 0xF0 \
    -generate 0x100 0x120 -constant 0x12 -o "$1" -intel
}

start_screen
example=$EXAMPLES/blink.hex
hex=$(tool_path "$example")
browse_text='Browse to a HEX file and click "Write"'

mkdir -p "$WORK/argument"
start_board "$WORK/argument"
offer_board "$BOARD_PORT"
drive argument --arg "$hex" file-box "$hex" exit 0
stop_board
expect_board_holds "$example" "$WORK/argument"

drive missing-file --arg "$(tool_path "$WORK/missing.hex")" \
  status "Cannot Read HEX File" hold 1000 click "&Close" exit 0

offer_no_board
drive no-board --arg "$hex" status "Cannot find the Zelvor Board" click "&Close" exit 0

mkdir -p "$WORK/close"
start_board "$WORK/close" --never-answer
offer_board "$BOARD_PORT"
drive close-in-handshake --arg "$hex" \
  status "Press Reset on the Zelvor Board" click "&Close" exit 0
stop_board
! grep -qv '^:00000001FF' "$WORK/close/board.hex" || fail "a frame reached the board after Close"

mkdir -p "$WORK/system-close"
start_board "$WORK/system-close" --never-answer
drive close-request-in-handshake --arg "$hex" \
  status "Press Reset on the Zelvor Board" close now exit 0
stop_board

mkdir -p "$WORK/typed"
start_board "$WORK/typed"
MARK="$WORK/first-display.mark" ON_MARK=take_screenshot
drive typed-path status "$browse_text" file-box "" mark "$(tool_path "$MARK")" \
  key Tab key Tab type "$hex" key Enter status "Program Written Successfully" \
  hold 1000 click "&Close" exit 0
MARK=
stop_board
expect_board_holds "$example" "$WORK/typed"

mkdir -p "$WORK/refused"
code_at_0100 "$WORK/code_at_0100.hex"
start_board "$WORK/refused" --refuse-code 0x100
drive refused-frame --arg "$(tool_path "$WORK/code_at_0100.hex")" \
  status 'Download failed at Code address $0140' hold 1000 click "&Close" exit 0
stop_board

# Enter after a failed automatic write, pressed on the keyboard: the write
# runs again, into a board that now takes the frame, and since the file box
# still holds the argument the window closes.
mkdir -p "$WORK/refusing" "$WORK/retry"
start_board "$WORK/refusing" --refuse-code 0x100
# The board that takes every frame, on the same port.
board_taking_frames() {
  stop_board
  start_board "$WORK/retry"
}
MARK="$WORK/refused.mark" ON_MARK=board_taking_frames
drive enter-after-refused-frame --arg "$(tool_path "$WORK/code_at_0100.hex")" \
  status 'Download failed at Code address $0140' mark "$(tool_path "$MARK")" key Enter exit 0
MARK=
stop_board
expect_board_holds "$WORK/code_at_0100.hex" "$WORK/retry"
