#!/usr/bin/env bash
# A board across a network: a paced simulated board (a low-latency converter,
# 1 ms) on a pseudo-terminal, served by ser2net as a board's host would serve
# it, behind a relay that adds a round trip, written through the real serial
# code and set against the floor of an ideal host at that round trip.
#
#   bash bench/network-bench.sh [--via rfc2217|socket|pty] [ROUND_TRIP_MS...]
#
# --via rfc2217 (the default) and socket write to rfc2217:// and socket://
# addresses; pty puts a pseudo-terminal of the relay's in front (for a tool
# that reaches the network only through a local port, as under WSL with a
# bridge). Without round trips: 0 and 20 ms with every example and a full
# image, and 300 ms with the full image alone (about four minutes). A round
# trip of "direct" leaves the relay out (not with --via pty).
# Everything listens on 127.0.0.1 and stops when the script ends.
set -euo pipefail
cd "$(dirname "$0")/.."
via=rfc2217
if [ "${1:-}" = --via ]; then
  via=$2
  shift 2
fi
case "$via" in rfc2217 | socket | pty) ;; *) echo "--via rfc2217, socket or pty" >&2; exit 2 ;; esac
SER2NET=$(command -v ser2net || echo /usr/sbin/ser2net)
[ -x "$SER2NET" ] || { echo "ser2net (package ser2net) is needed" >&2; exit 1; }

cmake --preset linux >/dev/null
cmake --build --preset linux -j 4 --target zelvor paced_bench >/dev/null

work=$(mktemp -d)
pids=()
stop_all() {
  local pid
  for pid in "${pids[@]}"; do
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  pids=()
}
trap 'stop_all; rm -rf "$work"' EXIT

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# wait_for FILE: until FILE has a line, a minute at most.
wait_for() {
  local deadline=$((SECONDS + 60))
  until [ -s "$1" ] || ((SECONDS >= deadline)); do sleep 0.05; done
  [ -s "$1" ] || { echo "nothing in $1" >&2; exit 1; }
}

# bench ROUND_TRIP ARGS...: one paced board behind ser2net and the relay,
# the files of ARGS written into it one after another.
bench() {
  local rtt=$1
  shift
  # The last round's files would be taken for this round's.
  rm -f "$work/board.path" "$work/relay.out" "$work/board.tty"
  build/bin/zelvor sim --paced --latency 1 >"$work/board.path" 2>"$work/board.log" &
  pids+=($!)
  wait_for "$work/board.path"
  local board raw rfc
  board=$(head -n1 "$work/board.path")
  raw=$(free_port)
  rfc=$(free_port)
  sed -e "s|@BOARD@|$board|" -e "s|@RAW@|$raw|" -e "s|@RFC@|$rfc|" \
    bench/ser2net-bench.yaml >"$work/ser2net.yaml"
  "$SER2NET" -n -c "$work/ser2net.yaml" -P "$work/ser2net.pid" 2>"$work/ser2net.log" &
  pids+=($!)
  local target=$raw
  [ "$via" = rfc2217 ] && target=$rfc
  local deadline=$((SECONDS + 60))
  until python3 -c "import socket; socket.create_connection(('127.0.0.1', $target)).close()" \
    2>/dev/null || ((SECONDS >= deadline)); do sleep 0.05; done
  local port
  if [ "$rtt" = direct ]; then
    # No relay: what ser2net and the loopback cost by themselves.
    port="$via://127.0.0.1:$target"
    rtt=0
  elif [ "$via" = pty ]; then
    python3 bench/delay_relay.py --connect "127.0.0.1:$target" --round-trip "$rtt" \
      --pty "$work/board.tty" >"$work/relay.out" &
    pids+=($!)
    wait_for "$work/relay.out"
    port=$work/board.tty
  else
    python3 bench/delay_relay.py --connect "127.0.0.1:$target" --round-trip "$rtt" \
      >"$work/relay.out" &
    pids+=($!)
    wait_for "$work/relay.out"
    port="$via://127.0.0.1:$(cut -d' ' -f2 "$work/relay.out")"
  fi
  build/bin/paced_bench --port "$port" --latency 1 --round-trip "$rtt" "$@"
  stop_all
}

echo "Linux ($(uname -sr), $(nproc) cores), $("$SER2NET" -v 2>&1 | head -n1), via $via:"
if [ $# -gt 0 ]; then
  for rtt in "$@"; do bench "$rtt" examples/*.hex --full-image; done
else
  bench 0 examples/*.hex --full-image
  bench 20 examples/*.hex --full-image | tail -n +2
  # The full image alone: paced_bench writes it when given only --full-image.
  bench 300 --full-image | tail -n +2
fi
