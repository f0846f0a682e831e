# Helpers shared by the end-to-end scripts: a simulated board on a
# pseudo-terminal, run by the native tool, and checks on what it received.

command -v srec_cat >/dev/null || { echo "FAIL: srec_cat (package srecord) is needed" >&2; exit 1; }

BOARD_PID=
# Background processes a script starts, ended when it exits.
CHILDREN=()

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
  rm -rf "$WORK"
}

# start_board DIR [fault options...]: serves a board in the background; sets
# BOARD_PID and BOARD_PATH, and the board's memory goes to DIR/board.hex when
# it stops.
start_board() {
  local dir=$1
  shift
  "$ZELVOR" sim --dump "$dir/board.hex" "$@" >"$dir/board.path" 2>"$dir/board.log" &
  BOARD_PID=$!
  for _ in $(seq 100); do
    [ -s "$dir/board.path" ] && break
    sleep 0.05
  done
  BOARD_PATH=$(head -n1 "$dir/board.path")
  [ -n "$BOARD_PATH" ] || fail "the simulated board did not start"
}

stop_board() {
  kill -TERM "$BOARD_PID" 2>/dev/null || true
  wait "$BOARD_PID" 2>/dev/null || true
  BOARD_PID=
}

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# expect_board_holds HEXFILE DIR: the stopped board's memory is what a correct
# write of HEXFILE leaves, as srec_cat reads the file.
expect_board_holds() {
  local hex=$1 dir=$2
  bash "$E2E_DIR/expected_image.sh" "$hex" "$dir/expected.hex"
  srec_cmp "$dir/expected.hex" -intel "$dir/board.hex" -intel >"$dir/cmp.log" 2>&1 ||
    { cat "$dir/cmp.log" >&2; fail "board memory differs from $(basename "$hex")"; }
}

# expect_last_status LOG TEXT: the last status line the tool printed.
expect_last_status() {
  local last
  last=$(tr '\r' '\n' <"$1" | grep -v '^$' | grep -v '%$' | tail -n1)
  [ "$last" = "$2" ] || fail "last status was '$last', expected '$2'"
}
