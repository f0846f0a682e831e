#!/usr/bin/env bash
# Runs the whole test command RUNS times (default 3) while a load generator
# keeps every core busy, and prints for each run the tests that failed and
# the tests that failed on any try, a retried one included. Exit status 0 only
# when no run had either. Each run's output is kept in build/load-test/run-N.log.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-3}

if ! command -v stress-ng >/dev/null 2>&1; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends stress-ng
fi

logs=build/load-test
mkdir -p "$logs"
load=""
stop_load() {
  if [ -n "$load" ]; then
    kill -TERM "$load" 2>/dev/null || true
    wait "$load" 2>/dev/null || true
    load=""
  fi
}
trap stop_load EXIT

bad=0
for run in $(seq "$runs"); do
  log=$logs/run-$run.log
  # One CPU worker a core, for as long as the run takes.
  stress-ng --cpu 0 --quiet &
  load=$!
  status=0
  start=$SECONDS
  bash scripts/test-all.sh >"$log" 2>&1 || status=$?
  stop_load
  # ctest names a test that failed in the end on a line of its own after its
  # summary.
  failed=$(sed -n '/The following tests FAILED:/,/^Errors while running/p' "$log" |
    grep -E '^[[:space:]]+[0-9]+ - ' | sed 's/^[[:space:]]*//' || true)
  # Every try that failed, a try that a retry later passed included. The
  # verdict follows the dots after the name: a name may hold "Failed" itself.
  retried=$(sed -nE 's/.*Test +#[0-9]+: ([^ ]+) \.+ *\*\*\*(Failed|Exception|Timeout).*/\1/p' "$log" |
    sort -u || true)
  echo "run $run: exit status $status after $((SECONDS - start)) s"
  echo "  failed: ${failed:-none}"
  echo "  failed on some try: ${retried:-none}"
  if [ "$status" -ne 0 ] || [ -n "$failed" ] || [ -n "$retried" ]; then
    bad=$((bad + 1))
    [ "$status" -eq 0 ] || [ -n "$failed" ] || tail -n 30 "$log" | sed 's/^/  | /'
  fi
done
echo "$bad of $runs loaded run(s) had failures or retries"
[ "$bad" -eq 0 ]
