#!/usr/bin/env bash
# Fails when a C++ file of the tree is not as .clang-format lays it out, and
# names the files; `clang-format -i FILE` mends one.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.h' '*.h.in')
unformatted=()
for file in "${files[@]}"; do
  clang-format --dry-run --Werror "$file" >/dev/null 2>&1 || unformatted+=("$file")
done
if [ ${#unformatted[@]} -gt 0 ]; then
  echo "Not formatted as .clang-format says (clang-format -i FILE mends it):" >&2
  printf '  %s\n' "${unformatted[@]}" >&2
  exit 1
fi
echo "ok: ${#files[@]} C++ files formatted as .clang-format says"
