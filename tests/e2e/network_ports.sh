#!/usr/bin/env bash
# Boards across the network: ser2net (on loopback, started here) serves the
# simulated board's pseudo-terminal over RFC 2217 and as a raw TCP port, and
# a recording RFC 2217 server of our own shows what the tool asks of the far
# port, adds round-trip delay and drops connections. Every bad address or
# server ends in its own error and exit status within seconds.
set -euo pipefail
E2E_DIR=$(cd "$(dirname "$0")" && pwd)
BOARD_COM=COM41
source "$E2E_DIR/lib.sh"
PATH=$PATH:/usr/sbin
command -v ser2net >/dev/null || fail "ser2net (package ser2net) is needed"

make_workdir
blink=$(tool_path "$EXAMPLES/blink.hex")
eeprom=$(tool_path "$EXAMPLES/eeprom_config.hex")
# Frames full of 0xFF (empty cells) and of CR, LF, XON and XOFF: IAC doubling
# and a binary line both ways, or the board holds something else.
control=$WORK/control.hex
srec_cat -generate 0 0x200 -repeat-data 0xFF 0x0D 0x0A 0x11 0x13 0xFF 0xFF -o "$control" -intel

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# listening PORT: something listens on 127.0.0.1:PORT.
listening() {
  grep -q "^ *[0-9]*: 0100007F:$(printf '%04X' "$1") 00000000:0000 0A" /proc/net/tcp
}

wait_listening() {
  local deadline=$((SECONDS + 30))
  until listening "$1"; do
    ((SECONDS < deadline)) || fail "nothing listens on 127.0.0.1:$1"
    sleep 0.05
  done
}

# start_ser2net DIR ACCEPTER: ser2net serving BOARD_PATH on a port of its own
# with ACCEPTER ("telnet(rfc2217),tcp" or "tcp"); sets NET_PORT.
start_ser2net() {
  local dir=$1 accepter=$2
  NET_PORT=$(free_port)
  cat >"$dir/ser2net.yaml" <<YAML
connection: &board
  accepter: $accepter,127.0.0.1,$NET_PORT
  connector: serialdev,$BOARD_PATH,115200n81,local
  options:
    kickolduser: true
    # Otherwise ser2net holds each answer back for more characters to come.
    chardelay: false
YAML
  ser2net -n -u -c "$dir/ser2net.yaml" -P "$dir/ser2net.pid" >"$dir/ser2net.log" 2>&1 &
  CHILDREN+=("$!")
  wait_listening "$NET_PORT"
}

# start_recorder DIR OPTIONS...: the recording server before BOARD_PATH; sets
# NET_PORT and RECORD.
start_recorder() {
  local dir=$1
  shift
  RECORD=$dir/record.txt
  : >"$RECORD"
  python3 "$E2E_DIR/rfc2217_recorder.py" "$BOARD_PATH" "$dir/port" "$RECORD" "$@" \
    >"$dir/recorder.log" 2>&1 &
  CHILDREN+=("$!")
  local deadline=$((SECONDS + 30))
  until [ -s "$dir/port" ]; do
    ((SECONDS < deadline)) || fail "the recording server did not start: $(cat "$dir/recorder.log")"
    sleep 0.05
  done
  NET_PORT=$(cat "$dir/port")
}

# write_ok LOG ARGS...: a write that succeeds; the log is its output.
write_ok() {
  local log=$1
  shift
  timeout 120 "${TOOL[@]}" write "$@" </dev/null >"$log" 2>&1 || { cat "$log" >&2; fail "'$*' failed"; }
  tr -d '\r' <"$log" >"$log.lf" && mv "$log.lf" "$log"
  expect_last_status "$log" "Program Written Successfully"
}

# expect_network_failure STATUS TEXT REASON ARGS...: the write fails within
# the hang guard with exit STATUS, a last status that TEXT (a glob) matches
# and REASON in the reason under it.
expect_network_failure() {
  local status=$1 text=$2 reason=$3 got=0
  shift 3
  timeout 60 "${TOOL[@]}" write "$@" </dev/null >"$WORK/err.log" 2>&1 || got=$?
  tr -d '\r' <"$WORK/err.log" >"$WORK/err.lf" && mv "$WORK/err.lf" "$WORK/err.log"
  [ "$got" = "$status" ] || { cat "$WORK/err.log" >&2; fail "exit $got for '$*', expected $status"; }
  local last
  last=$(grep -v '^$' "$WORK/err.log" | grep -v '%$' | grep -v '%.*(red: failed)$' | grep -v '^  ' | tail -n1)
  # shellcheck disable=SC2053 # TEXT is a pattern
  [[ $last == $text ]] || fail "last status was '$last', expected '$text'"
  expect_reason "$WORK/err.log" "$reason"
  echo "ok: $text ($reason)"
}

# ser2net with RFC 2217: a file with EEPROM data, and one full of 0xFF and
# control bytes.
for file in eeprom control; do
  dir=$WORK/rfc-$file
  mkdir -p "$dir"
  start_board "$dir"
  start_ser2net "$dir" "telnet(rfc2217),tcp"
  if [ $file = eeprom ]; then path=$eeprom source_hex=$EXAMPLES/eeprom_config.hex; else
    path=$(tool_path "$control") source_hex=$control
  fi
  write_ok "$dir/write.log" "$path" --port "rfc2217://127.0.0.1:$NET_PORT"
  ! grep -q "reset pulse could not be sent" "$dir/write.log" || fail "RFC 2217 has a DTR line"
  stop_board
  expect_board_holds "$source_hex" "$dir"
  echo "ok: ser2net RFC 2217, $file"
done

# ser2net raw: the write says once that no reset pulse went, and asks for Reset.
dir=$WORK/raw
mkdir -p "$dir"
start_board "$dir"
start_ser2net "$dir" tcp
write_ok "$dir/write.log" "$(tool_path "$control")" --port "socket://127.0.0.1:$NET_PORT"
[ "$(grep -c "The reset pulse could not be sent" "$dir/write.log")" = 1 ] ||
  { cat "$dir/write.log" >&2; fail "the missing reset pulse is not told once"; }
grep -q "^Press Reset on the Zelvor Board$" "$dir/write.log" || fail "no prompt for Reset"
# An RFC 2217 client at a raw port waits for an answer that never comes.
expect_network_failure 4 "Problem Opening Port rfc2217://127.0.0.1:$NET_PORT" \
  "did not answer the COM-port option" "$blink" --port "rfc2217://127.0.0.1:$NET_PORT"
stop_board
expect_board_holds "$control" "$dir"
echo "ok: ser2net raw"

# What the tool asks of the far port, in order, with the pulse's own timing.
dir=$WORK/record
mkdir -p "$dir"
start_board "$dir"
start_recorder "$dir"
write_ok "$dir/write.log" "$blink" --port "rfc2217://127.0.0.1:$NET_PORT"
asked=$(awk '{ $1 = ""; print substr($0, 2) }' "$RECORD" | grep -v '^do \|^will 0$' | tr '\n' ',')
[ "$asked" = "will 44,baud 115200,datasize 8,parity 1,stopsize 1,purge 3,control 9,control 8,control 9,purge 3," ] ||
  fail "the server was asked: $asked"
python3 - "$RECORD" <<'PY' || fail "the reset pulse lost its timing: $(grep control "$RECORD" | tr '\n' ' ')"
import sys
times = [float(l.split()[0]) for l in open(sys.argv[1]) if " control " in f" {l}"]
assert len(times) == 3 and all(b - a >= 18 for a, b in zip(times, times[1:])), times
PY
stop_board
echo "ok: line settings, DTR off-on-off, purge"

# A round trip of 300 ms, where a write with the local answer time sends the
# handshake again and the board takes the stale one for a frame.
dir=$WORK/delay
mkdir -p "$dir"
start_board "$dir"
start_recorder "$dir" --delay 300
write_ok "$dir/write.log" "$blink" --port "rfc2217://127.0.0.1:$NET_PORT"
stop_board
expect_board_holds "$EXAMPLES/blink.hex" "$dir"
echo "ok: 300 ms round trip"

# Several boards at once: RFC 2217, raw and a local port side by side.
ports=()
for kind in rfc raw local; do
  dir=$WORK/many-$kind
  mkdir -p "$dir"
  BOARD_COM=COM4$((${#ports[@]} + 2))
  start_board "$dir"
  CHILDREN+=("$BOARD_PID")
  case $kind in
    rfc) start_ser2net "$dir" "telnet(rfc2217),tcp" && ports+=(--port "rfc2217://127.0.0.1:$NET_PORT") ;;
    raw) start_ser2net "$dir" tcp && ports+=(--port "socket://127.0.0.1:$NET_PORT") ;;
    local) ports+=(--port "$BOARD_PORT") ;;
  esac
done
BOARD_PID=
timeout 120 "${TOOL[@]}" write "$(tool_path "$control")" "${ports[@]}" </dev/null >"$WORK/many.log" 2>&1 ||
  { cat "$WORK/many.log" >&2; fail "three boards across network and local ports"; }
[ "$(tr -d '\r' <"$WORK/many.log" | grep -c "Program Written Successfully")" -ge 3 ] ||
  { cat "$WORK/many.log" >&2; fail "not every board was written"; }
echo "ok: several boards, network and local"

# watch: each change of the file is written through the network port.
dir=$WORK/watch
mkdir -p "$dir"
start_board "$dir"
start_ser2net "$dir" "telnet(rfc2217),tcp"
watched=$dir/program.hex
cp "$EXAMPLES/blink.hex" "$watched"
"${TOOL[@]}" watch "$(tool_path "$watched")" --port "rfc2217://127.0.0.1:$NET_PORT" --settle 300 \
  </dev/null >"$dir/out.log" 2>"$dir/err.log" &
watcher=$!
CHILDREN+=("$watcher")
wait_for_text "$dir/out.log" "^Watching " "$dir/err.log"
cat "$control" >"$watched"
wait_for_text "$dir/out.log" "^[0-9:]* written$" "$dir/err.log"
kill -INT "$watcher"
wait "$watcher" || fail "the watch exited $?, expected 0"
stop_board
expect_board_holds "$control" "$dir"
echo "ok: watch through RFC 2217"

# Bad addresses and servers: the port problem (4), or for a connection that
# drops mid-write the frame's own failure (6), each with the system's reason.
expect_network_failure 4 "Problem Opening Port rfc2217://127.0.0.1" "no TCP port" \
  "$blink" --port rfc2217://127.0.0.1
expect_network_failure 4 "Problem Opening Port socket://\\[::1:80" "brackets" \
  "$blink" --port "socket://[::1:80"
expect_network_failure 4 "Problem Opening Port rfc2217://zelvor-no-such-host.invalid:2217" \
  "cannot find host zelvor-no-such-host.invalid" "$blink" --port rfc2217://zelvor-no-such-host.invalid:2217
closed=$(free_port)
expect_network_failure 4 "Problem Opening Port socket://127.0.0.1:$closed" "127.0.0.1 port $closed" \
  "$blink" --port "socket://127.0.0.1:$closed"

dir=$WORK/refuse
mkdir -p "$dir"
start_board "$dir"
start_recorder "$dir" --refuse
expect_network_failure 4 "Problem Opening Port rfc2217://127.0.0.1:$NET_PORT" \
  "refused the COM-port option" "$blink" --port "rfc2217://127.0.0.1:$NET_PORT"
stop_board

# A purge is not waited for, but one never confirmed keeps every answer from
# the write: the handshake ends with the reason, not a wait for Reset forever.
dir=$WORK/no-purge-reply
mkdir -p "$dir"
start_board "$dir"
start_recorder "$dir" --no-purge-reply
expect_network_failure 5 "Invalid Response from Zelvor Board" "did not confirm the purge" \
  "$blink" --port "rfc2217://127.0.0.1:$NET_PORT"
stop_board

dir=$WORK/drop-handshake
mkdir -p "$dir"
start_board "$dir"
start_recorder "$dir" --drop-after 1
expect_network_failure 5 "Invalid Response from Zelvor Board" "connection" \
  "$blink" --port "rfc2217://127.0.0.1:$NET_PORT"
stop_board

dir=$WORK/drop
mkdir -p "$dir"
start_board "$dir"
start_recorder "$dir" --drop-after 300
expect_network_failure 6 "Download failed at Code address \$*" "connection" \
  "$eeprom" --port "rfc2217://127.0.0.1:$NET_PORT"
stop_board
echo "ok: every bad address and server"
