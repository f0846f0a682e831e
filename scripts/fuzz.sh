#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, with ASan and UBSan) and runs each for
# SECONDS (default 60) on a scratch copy of its seed corpus: tests/fuzz/corpus,
# and for the HEX target also examples/ and the shared peer HEX files. Prints
# the executions of each target; a finding stops the script with its input
# saved under build-fuzz/findings/ and a non-zero status. The summary gives
# each target's executions and the edges of the tree its inputs covered.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz >/dev/null

scratch=$(mktemp -d "${TMPDIR:-/tmp}/zelvor-fuzz.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
findings=build-fuzz/findings
mkdir -p "$findings"

for target in hex comma_text registry_text status_server arguments network_port; do
  corpus=$scratch/$target
  mkdir -p "$corpus"
  cp tests/fuzz/corpus/$target/* "$corpus/"
  extra=()
  if [ "$target" = hex ]; then
    cp examples/*.hex "$corpus/"
    cp ../shared/peer-hex/*.hex "$corpus/" 2>/dev/null || true
    extra=(-dict=tests/fuzz/hex.dict)
  fi
  log=$scratch/$target.log
  if ! build-fuzz/bin/fuzz_$target -max_total_time="$seconds" -close_fd_mask=3 \
      -artifact_prefix="$findings/$target-" -print_final_stats=1 "${extra[@]}" "$corpus" \
      >"$log" 2>&1; then
    tail -n 40 "$log" >&2
    echo "fuzz_$target: FINDING, input saved in $findings/" >&2
    exit 1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  edges=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1 | cut -d' ' -f2)
  echo "fuzz_$target: $runs executions in ${seconds} s, ${edges:-0} edges covered," \
    "corpus $(ls "$corpus" | wc -l) inputs, no findings"
done
