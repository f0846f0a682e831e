#!/usr/bin/env bash
# How much longer three boards written at once take than one: each file
# written into one paced simulated board (a real board's times, on a
# pseudo-terminal), then into three, by the Linux tool, RUNS times each; the
# median wall times and their ratio are printed. The boards are served by
# three more processes of the tool, so on a machine with fewer than four cores
# they compete with the writer for the processor.
#
#   bash bench/many-boards-bench.sh [RUNS] [FILE...]     (3 runs; the examples)
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS=${1:-3}
shift || true
files=("$@")
[ ${#files[@]} -gt 0 ] || files=(examples/*.hex)

cmake --preset linux >/dev/null
cmake --build --preset linux --target zelvor >/dev/null
zelvor=build/bin/zelvor

work=$(mktemp -d)
boards=()
cleanup() {
  local pid
  for pid in "${boards[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

ports=()
for i in 1 2 3; do
  "$zelvor" sim --paced >"$work/board$i.path" 2>/dev/null &
  boards+=($!)
done
for i in 1 2 3; do
  for _ in $(seq 100); do
    [ -s "$work/board$i.path" ] && break
    sleep 0.05
  done
  ports+=("$(head -n1 "$work/board$i.path")")
done

# median_seconds ARGS...: the median wall time of RUNS writes with ARGS.
median_seconds() {
  local times=() start end
  for _ in $(seq "$RUNS"); do
    start=$(date +%s%N)
    "$zelvor" write "$@" >/dev/null 2>"$work/write.log" ||
      { cat "$work/write.log" >&2; echo "the write failed" >&2; exit 1; }
    end=$(date +%s%N)
    times+=("$(((end - start) / 1000000))")
  done
  printf '%s\n' "${times[@]}" | sort -n | sed -n "$(((RUNS + 1) / 2))p" |
    awk '{ printf "%.3f", $1 / 1000 }'
}

echo "Linux ($(uname -sr), $(nproc) cores), paced boards (--paced), median of $RUNS runs:"
printf '%-22s %10s %12s %7s\n' file "one board" "three boards" ratio
for file in "${files[@]}"; do
  one=$(median_seconds "$file" --port "${ports[0]}")
  three=$(median_seconds "$file" --port "${ports[0]}" --port "${ports[1]}" --port "${ports[2]}")
  printf '%-22s %8s s %10s s %7s\n' "$(basename "$file")" "$one" "$three" \
    "$(awk -v a="$three" -v b="$one" 'BEGIN { printf "%.2f", a / b }')"
done
