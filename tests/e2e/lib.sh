# Helpers shared by the end-to-end scripts: the tool under test (the native
# zelvor, or zelvor.exe under Wine), a simulated board served by the native
# tool on a pseudo-terminal, and checks on what it received.
#
# A script is called as: SCRIPT EXAMPLES ZELVOR [WINE ZELVOR_EXE]. With the
# last two, zelvor.exe is tested and reaches the board through a COM port of
# the Wine prefix; the native ZELVOR always serves the board.

command -v srec_cat >/dev/null || { echo "FAIL: srec_cat (package srecord) is needed" >&2; exit 1; }

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

EXAMPLES=$1
ZELVOR=$2
WINE=${3:-}
ZELVOR_EXE=${4:-}
[ -x "$ZELVOR" ] ||
  fail "the native tool $ZELVOR is missing: build it with 'cmake --preset linux && cmake --build --preset linux'"
if [ -n "$WINE" ]; then
  PLATFORM=windows
  TOOL=("$WINE" "$ZELVOR_EXE")
  export WINEDEBUG=${WINEDEBUG:--all}
  WINE_PREFIX=${WINEPREFIX:-$HOME/.wine}
  [ -d "$WINE_PREFIX/dosdevices" ] ||
    fail "no Wine prefix at $WINE_PREFIX (run 'wineboot -i' with WINEPREFIX set first)"
else
  PLATFORM=linux
  TOOL=("$ZELVOR")
fi

BOARD_PID=
# Background processes a script starts, ended when it exits.
CHILDREN=()

source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/xvfb-screen.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/priority.sh"
# start_screen: an Xvfb screen of the script's own, gone when the script ends.
start_screen() {
  command -v Xvfb >/dev/null || fail "Xvfb (package xvfb) is needed"
  start_xvfb_screen "$WORK" || fail "no Xvfb screen"
  CHILDREN+=("$XVFB_PID")
}

# wait_for_text FILE TEXT [LOG...]: until a line of FILE matches TEXT, a grep
# pattern, with the carriage returns of Windows line ends and of the gauge
# taken out. A program under Wine on a loaded machine can take many seconds to
# start, so the wait gives up only after a minute; a wait that is met ends
# within a poll. Giving up, it shows the last lines of FILE and of each LOG
# (say, the stderr of a program whose stdout FILE is) and fails.
wait_for_text() {
  local file=$1 text=$2 limit=60 log
  shift 2
  local deadline=$((SECONDS + limit))
  # Not a pipe into grep: under pipefail, tr ended by grep's early exit on a
  # match would turn the match into a miss. FILE may not have been made yet.
  until grep -q -- "$text" < <(tr -d '\r' 2>/dev/null <"$file"); do
    if ((SECONDS >= deadline)); then
      for log in "$file" "$@"; do
        echo "--- last lines of $log:" >&2
        if [ -e "$log" ]; then tail -n 20 "$log" >&2; else echo "(not made)" >&2; fi
      done
      fail "'$text' did not show in $(basename "$file") within $limit s"
    fi
    sleep 0.05
  done
}

# Sets WORK to a temporary folder that goes, with every process the script left
# running, when the script exits.
make_workdir() {
  WORK=$(mktemp -d)
  trap cleanup EXIT
}

cleanup() {
  local pid
  for pid in $BOARD_PID "${CHILDREN[@]}"; do
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  withdraw_ports
  rm -rf "$WORK"
}

# Under Wine the board's COM port is found through the keys its FTDI driver
# would have written; these helpers write and remove such keys in the prefix.
ENUM_KEY='HKLM\SYSTEM\CurrentControlSet\Enum\FTDIBUS'
SERIALCOMM_KEY='HKLM\HARDWARE\DEVICEMAP\SERIALCOMM'
BOARD_HARDWARE_ID='FTDIBUS\COMPORT&VID_0403&PID_8150\0FTDIBUS\COMPORT&VID_0403'
# Instance keys this script added, to go when it ends.
PORT_KEYS=()

# An add that fails says so, with what reg said, and is tried twice more: on a
# loaded machine Wine's reg has been seen to fail an add now and then without a
# word, which ended a script silently. A delete of what is not there fails by
# design and stays quiet.
wine_reg() {
  if [ "$1" != add ]; then
    "$WINE" reg "$@" >/dev/null 2>&1
    return
  fi
  local try out status
  for try in 1 2 3; do
    status=0
    out=$("$WINE" reg "$@" 2>&1) || status=$?
    [ "$status" -eq 0 ] && return 0
    echo "wine reg $* failed (exit $status, try $try of 3): $out" >&2
  done
  return "$status"
}

# add_port_keys INSTANCE PORT DESCRIPTION HARDWARE_ID: a present port PORT of
# a "Ports" device instance FTDIBUS\INSTANCE\0000.
add_port_keys() {
  local key="$ENUM_KEY\\$1\\0000"
  wine_reg add "$key" /v Class /d Ports /f
  wine_reg add "$key" /v DeviceDesc /d "$3" /f
  wine_reg add "$key" /v HardWareID /t REG_MULTI_SZ /d "$4" /f
  wine_reg add "$key\\Device Parameters" /v PortName /d "$2" /f
  wine_reg add "$key\\Device Parameters" /v LatencyTimer /t REG_DWORD /d 16 /f
  wine_reg add "$SERIALCOMM_KEY" /v "\\Device\\ZelvorE2E$2" /d "$2" /f
  PORT_KEYS+=("$1:$2")
}

# remove_port_keys INSTANCE PORT
remove_port_keys() {
  wine_reg delete "$ENUM_KEY\\$1" /f || true
  wine_reg delete "$SERIALCOMM_KEY" /v "\\Device\\ZelvorE2E$2" /f || true
}

withdraw_ports() {
  local entry
  for entry in "${PORT_KEYS[@]}"; do remove_port_keys "${entry%%:*}" "${entry#*:}"; done
  PORT_KEYS=()
}

# offer_board PORT: the board on PORT, as the registry tells of it;
# offer_no_board: none.
offer_board() {
  withdraw_ports
  add_port_keys "VID_0403+PID_8150+ZE2E$1" "$1" "Zelvor Serial Port ($1)" "$BOARD_HARDWARE_ID"
}
offer_no_board() {
  withdraw_ports
}

# run_tool ARGS...: the tool under test, with no input.
run_tool() {
  "${TOOL[@]}" "$@" </dev/null
}

# tool_path PATH: the name the tool under test opens PATH by; Wine maps the
# Unix root as drive Z:.
tool_path() {
  if [ "$PLATFORM" = windows ]; then
    local absolute
    absolute=$(realpath -m "$1")
    echo "Z:${absolute//\//\\}"
  else
    echo "$1"
  fi
}

# com_link PORT: the dosdevices entry through which Wine opens COM port PORT.
com_link() {
  echo "$WINE_PREFIX/dosdevices/$(echo "$1" | tr '[:upper:]' '[:lower:]')"
}

# start_board DIR [fault options...]: serves a board in the background; sets
# BOARD_PID, BOARD_PATH (its pseudo-terminal) and BOARD_PORT (the name the tool
# under test opens it by: under Wine the COM port BOARD_COM, which each script
# sets to one of its own since scripts run side by side, with two digits since
# only COM1 to COM9 are found without the device namespace). The board's
# memory goes to DIR/board.hex when it stops.
start_board() {
  local dir=$1
  shift
  local link=()
  if [ "$PLATFORM" = windows ]; then
    BOARD_PORT=$BOARD_COM
    link=(--link "$(com_link "$BOARD_PORT")")
  fi
  # Emptied here, not by the redirection below, which the background job makes
  # in its own time: a board started in the same folder before left its path.
  : >"$dir/board.path"
  # A board answers in its own time however busy the computer is: the tool
  # gives up on an answer after 200 ms, and a board held back longer than that
  # by other work would fail a write that should pass.
  "${RAISED_PRIORITY[@]}" "$ZELVOR" sim --dump "$dir/board.hex" "${link[@]}" "$@" \
    >"$dir/board.path" 2>"$dir/board.log" &
  BOARD_PID=$!
  # A minute at most, a guard against a hang: the board says its path once it listens.
  local deadline=$((SECONDS + 60))
  until [ -s "$dir/board.path" ] || ! kill -0 "$BOARD_PID" 2>/dev/null || ((SECONDS >= deadline)); do
    sleep 0.05
  done
  BOARD_PATH=$(head -n1 "$dir/board.path")
  [ -n "$BOARD_PATH" ] || fail "the simulated board did not start"
  [ "$PLATFORM" = windows ] || BOARD_PORT=$BOARD_PATH
}

stop_board() {
  kill -TERM "$BOARD_PID" 2>/dev/null || true
  wait "$BOARD_PID" 2>/dev/null || true
  BOARD_PID=
}

# expect_board_holds HEXFILE DIR: the stopped board's memory is what a correct
# write of HEXFILE leaves, as srec_cat reads the file.
expect_board_holds() {
  local hex=$1 dir=$2
  bash "$E2E_DIR/expected_image.sh" "$hex" "$dir/expected.hex"
  srec_cmp "$dir/expected.hex" -intel "$dir/board.hex" -intel >"$dir/cmp.log" 2>&1 ||
    { cat "$dir/cmp.log" >&2; fail "board memory differs from $(basename "$hex")"; }
}

# expect_last_status LOG TEXT: the last status line the tool printed (the
# gauge's lines and the indented reasons under a status are not status lines).
expect_last_status() {
  local last
  last=$(tr '\r' '\n' <"$1" | grep -v '^$' | grep -v '%$' | grep -v '%.*(red: failed)$' |
    grep -v '^  ' | tail -n1)
  [ "$last" = "$2" ] || fail "last status was '$last', expected '$2'"
}

# expect_reason LOG TEXT: the reason printed under the last status (the hints
# after it aside) contains TEXT.
expect_reason() {
  local reason
  reason=$(grep '^  ' "$1" | grep -v '^  hint: ' | tail -n1)
  case "$reason" in
    *"$2"*) ;;
    *) fail "reason was '$reason', expected it to contain '$2'" ;;
  esac
}

# expect_failure TEXT ARGS...: the tool fails with TEXT as its last status.
expect_failure() {
  local text=$1
  shift
  if run_tool "$@" 2>"$WORK/err.log" >/dev/null; then
    fail "'$*' succeeded"
  fi
  expect_last_status "$WORK/err.log" "$text"
  echo "ok: $text"
}

# start_writer LOG ARGS...: runs the tool in the background until its
# handshake has begun; sets WRITER.
start_writer() {
  local log=$1
  shift
  # Started directly, not through a function: a background subshell would
  # ignore the Ctrl+C meant for the tool.
  "${TOOL[@]}" "$@" </dev/null 2>"$log" &
  WRITER=$!
  CHILDREN+=("$WRITER")
  wait_for_text "$log" "Press Reset on the Zelvor Board"
}

# expect_cancelled LOG: Ctrl+C (under Wine, SIGINT reaches the console's
# control handler) ends the writer started last with "Download Cancelled".
expect_cancelled() {
  local status=0
  kill -INT "$WRITER"
  wait "$WRITER" || status=$?
  [ "$status" -ne 0 ] || fail "a cancelled write exited 0"
  expect_last_status "$1" "Download Cancelled"
  echo "ok: Download Cancelled"
}
