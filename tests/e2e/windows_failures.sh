#!/usr/bin/env bash
# The failures a Windows user meets, with zelvor.exe under Wine: each with its
# text and a non-zero exit status.
set -euo pipefail
WINE=$1
ZELVOR_EXE=$2
ZELVOR=$3
EXAMPLES=$4
E2E_DIR=$(cd "$(dirname "$0")" && pwd)
source "$E2E_DIR/lib.sh"
source "$E2E_DIR/windows_lib.sh"

PORT=COM22
MISSING_PORT=COM99

make_workdir
hex=$(windows_path "$(ls "$EXAMPLES"/*.hex | head -n1)")

expect_failure() {
  local text=$1
  shift
  if "$WINE" "$ZELVOR_EXE" "$@" </dev/null 2>"$WORK/err.log" >/dev/null; then
    fail "'$*' succeeded"
  fi
  expect_last_status "$WORK/err.log" "$text"
  echo "ok: $text"
}

[ ! -e "$(com_link "$MISSING_PORT")" ] || fail "$MISSING_PORT exists in the prefix"
expect_failure "Problem Opening Port $MISSING_PORT" write "$hex" --port "$MISSING_PORT"
expect_failure "Cannot Read HEX File" write "$(windows_path "$WORK/missing.hex")" --port "$PORT"

start_board_on_com "$WORK" "$PORT" --bad-handshake
expect_failure "Invalid Response from Zelvor Board" write "$hex" --port "$PORT"
stop_board

start_board_on_com "$WORK" "$PORT" --refuse-code 0
expect_failure "Download failed at Code address \$0040" write "$hex" --port "$PORT"
stop_board

# A board that never answers keeps the handshake going until Ctrl+C, which
# Wine delivers to the console's control handler as SIGINT.
start_board_on_com "$WORK" "$PORT" --never-answer
"$WINE" "$ZELVOR_EXE" write "$hex" --port "$PORT" </dev/null 2>"$WORK/cancel.log" &
writer=$!
CHILDREN+=("$writer")
for _ in $(seq 200); do
  grep -q "Press Reset on the Zelvor Board" "$WORK/cancel.log" && break
  sleep 0.05
done
grep -q "Press Reset on the Zelvor Board" "$WORK/cancel.log" || fail "the handshake did not start"
kill -INT "$writer"
status=0
wait "$writer" || status=$?
[ "$status" -ne 0 ] || fail "a cancelled write exited 0"
expect_last_status "$WORK/cancel.log" "Download Cancelled"
echo "ok: Download Cancelled"
