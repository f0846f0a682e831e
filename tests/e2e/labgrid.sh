#!/usr/bin/env bash
# The labgrid driver in contrib/labgrid through labgrid's pytest plugin
# (Debian's python3-labgrid): simulated boards on pseudo-terminals, one of
# them served by ser2net on 127.0.0.1 with RFC 2217 and raw, and an
# environment file that names them. pytest's own exit status is the test's;
# 5, no test collected, fails like any other.
set -euo pipefail
E2E_DIR=$(cd "$(dirname "$0")" && pwd)
source "$E2E_DIR/lib.sh"
ROOT=$(cd "$E2E_DIR/../.." && pwd)
# Debian's interpreter, whose packages labgrid is among, whatever python3 is first on PATH.
PYTHON=/usr/bin/python3
"$PYTHON" -c 'import labgrid, pytest' 2>/dev/null || fail "python3-labgrid and python3-pytest are needed"
SER2NET=$(command -v ser2net || echo /usr/sbin/ser2net)
[ -x "$SER2NET" ] || fail "ser2net (package ser2net) is needed"

make_workdir
mkdir -p "$WORK/good" "$WORK/served" "$WORK/served-raw" "$WORK/refusing"
start_board "$WORK/good"
CHILDREN+=("$BOARD_PID")
good=$BOARD_PATH
# Served by ser2net, raw and with RFC 2217. A board of their own: ser2net
# closes a connection that comes while it is still closing the device after
# the one before (the writes follow each other within milliseconds).
start_board "$WORK/served"
CHILDREN+=("$BOARD_PID")
served=$BOARD_PATH
start_board "$WORK/served-raw"
CHILDREN+=("$BOARD_PID")
served_raw=$BOARD_PATH
start_board "$WORK/refusing" --refuse-code 0x0040
CHILDREN+=("$BOARD_PID")
refusing=$BOARD_PATH
BOARD_PID=

free_port() {
  "$PYTHON" -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
rfc=$(free_port)
raw=$(free_port)
nobody=$(free_port)
cat >"$WORK/ser2net.yaml" <<YAML
connection: &rfc2217
  accepter: telnet(rfc2217),tcp(nodelay),127.0.0.1,$rfc
  connector: serialdev,$served,115200n81,local
  options:
    kickolduser: true
    chardelay: false
connection: &raw
  accepter: tcp(nodelay),127.0.0.1,$raw
  connector: serialdev,$served_raw,115200n81,local
  options:
    kickolduser: true
    chardelay: false
YAML
"$SER2NET" -n -c "$WORK/ser2net.yaml" -P "$WORK/ser2net.pid" 2>"$WORK/ser2net.log" &
CHILDREN+=("$!")
deadline=$((SECONDS + 60))
until "$PYTHON" -c "import socket; socket.create_connection(('127.0.0.1', $rfc)).close()" 2>/dev/null; do
  ((SECONDS < deadline)) || fail "ser2net did not listen: $(cat "$WORK/ser2net.log")"
  sleep 0.05
done

echo 0 >"$WORK/reset-line"
cat >"$WORK/env.yaml" <<YAML
targets:
  local:
    resources:
      RawSerialPort: {port: "$good"}
    drivers:
      LoggedDigitalOutputDriver: {filepath: "$WORK/reset-line", logpath: "$WORK/reset.log"}
      ZelvorDriver: {timeout: 20}
  rfc2217:
    resources:
      NetworkSerialPort: {host: 127.0.0.1, port: $rfc, protocol: rfc2217}
    drivers:
      ZelvorDriver: {timeout: 20}
  raw:
    resources:
      NetworkSerialPort: {host: 127.0.0.1, port: $raw, protocol: raw}
    drivers:
      ZelvorDriver: {timeout: 20}
  reset_fails:
    resources:
      RawSerialPort: {port: "$good"}
    drivers:
      LoggedDigitalOutputDriver: {filepath: "$WORK/no-such-folder/reset-line", logpath: "$WORK/reset-fails.log"}
      ZelvorDriver: {timeout: 20}
  refusing:
    resources:
      RawSerialPort: {port: "$refusing"}
    drivers:
      ZelvorDriver: {timeout: 20}
  nobody:
    resources:
      NetworkSerialPort: {host: 127.0.0.1, port: $nobody, protocol: rfc2217}
    drivers:
      ZelvorDriver: {timeout: 20}
tools:
  zelvor: "$ZELVOR"
imports:
  - "$ROOT/contrib/labgrid/zelvor_driver.py"
  - "$ROOT/contrib/labgrid/tests/logged_output.py"
YAML

export ZELVOR_EXAMPLES=$EXAMPLES ZELVOR_LOCAL_PORT=$good ZELVOR_RFC2217_PORT=$rfc \
  ZELVOR_RAW_PORT=$raw ZELVOR_RESET_LINE=$WORK/reset-line ZELVOR_RESET_LOG=$WORK/reset.log
cd "$WORK"
PYTHONPATH="$ROOT/contrib/labgrid${PYTHONPATH:+:$PYTHONPATH}" \
  "$PYTHON" -m pytest -p no:cacheprovider -q --durations=4 --lg-env "$WORK/env.yaml" \
  "$ROOT/contrib/labgrid/tests/test_zelvor_driver.py"
