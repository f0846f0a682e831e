#!/usr/bin/env bash
# Runs the whole test command RUNS times (default 3) while a load generator
# keeps every core busy, and prints for each run the tests that failed and the
# tests that passed only on a further try. Exit status 0 only when no run had
# either. Each run's output is kept in build/load-test/run-N.log.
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
  # ctest names a failed test on a line of its own after its summary, and
  # marks each try; a test marked failed and then passed took a second try.
  failed=$(sed -n '/The following tests FAILED:/,/^Errors while running/p' "$log" |
    grep -E '^[[:space:]]+[0-9]+ - ' | sed 's/^[[:space:]]*//' || true)
  retried=$(grep -E 'Test +#[0-9]+: ' "$log" | grep -E '\*\*\*|Failed|Exception' |
    sed -E 's/.*Test +#[0-9]+: ([^ ]+).*/\1/' | sort -u |
    while read -r name; do
      grep -qE "Test +#[0-9]+: $name \.+ +Passed" "$log" && echo "$name"
    done || true)
  echo "run $run: exit status $status after $((SECONDS - start)) s"
  echo "  failed: ${failed:-none}"
  echo "  passed only on a further try: ${retried:-none}"
  if [ "$status" -ne 0 ] || [ -n "$failed" ] || [ -n "$retried" ]; then
    bad=$((bad + 1))
    [ "$status" -eq 0 ] || [ -n "$failed" ] || tail -n 30 "$log" | sed 's/^/  | /'
  fi
done
echo "$bad of $runs loaded run(s) had failures or retries"
[ "$bad" -eq 0 ]
