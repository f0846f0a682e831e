#!/usr/bin/env bash
# The tool's failures as a user meets them: each with its text and a non-zero
# exit status.
set -euo pipefail
ZELVOR=$1
EXAMPLES=$2
E2E_DIR=$(cd "$(dirname "$0")" && pwd)
source "$E2E_DIR/lib.sh"

make_workdir
hex=$(ls "$EXAMPLES"/*.hex | head -n1)

expect_failure() {
  local text=$1
  shift
  if "$ZELVOR" "$@" 2>"$WORK/err.log" >/dev/null; then
    fail "'$*' succeeded"
  fi
  expect_last_status "$WORK/err.log" "$text"
  echo "ok: $text"
}

expect_failure "Cannot Read HEX File" write "$WORK/missing.hex" --port sim
expect_failure "Cannot Read HEX File" write "$WORK" --port sim
expect_failure "Problem Opening Port /dev/zelvor-no-such-port" write "$hex" --port /dev/zelvor-no-such-port
expect_failure "Problem Opening Port zelvor-no-such-port" write "$hex" --port zelvor-no-such-port
printf ':00000001FF\n\n' >"$WORK/blank-line.hex"
expect_failure "Invalid HEX file length" write "$WORK/blank-line.hex" --port sim
expect_failure "Download failed at Code address \$0040" write "$hex" --port sim --refuse-code 0
expect_failure "Invalid Response from Zelvor Board" write "$hex" --port sim --bad-handshake

# A board that never answers keeps the handshake going; meanwhile the port is
# taken, and Ctrl+C cancels.
start_board "$WORK" --never-answer
"$ZELVOR" write "$hex" --port "$BOARD_PATH" 2>"$WORK/first.log" &
writer=$!
CHILDREN+=("$writer")
for _ in $(seq 100); do
  grep -q "Press Reset on the Zelvor Board" "$WORK/first.log" && break
  sleep 0.05
done
expect_failure "Problem Opening Port $BOARD_PATH" write "$hex" --port "$BOARD_PATH"
kill -INT "$writer"
status=0
wait "$writer" || status=$?
[ "$status" -ne 0 ] || fail "a cancelled write exited 0"
expect_last_status "$WORK/first.log" "Download Cancelled"
echo "ok: Download Cancelled"
