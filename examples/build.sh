#!/usr/bin/env bash
# Rebuilds every example's .hex from its .asm with gpasm (gputils).
# Usage: bash examples/build.sh   (from any directory)
#
# The part is chosen inside each source (list p=...), so a source assembles
# the same way by hand as it does here. Any diagnostic fails the build: the
# .hex files are checked in, and a warning usually means a table or a
# configuration byte did not land where the example says it does.
set -euo pipefail

cd "$(dirname "$0")"

shopt -s nullglob
sources=(*.asm)
if [ ${#sources[@]} -eq 0 ]; then
  echo "build.sh: no .asm files in $(pwd)" >&2
  exit 1
fi

status=0
for src in "${sources[@]}"; do
  name=${src%.asm}
  # INHX32 is what the downloader reads: extended linear address records
  # reach the user ID, configuration and EEPROM addresses above 64 KB.
  if ! output=$(gpasm --hex-format inhx32 --output "$name.hex" "$src" 2>&1) \
      || [ -n "$output" ]; then
    printf '%s\n' "$output" >&2
    echo "build.sh: $src failed" >&2
    rm -f "$name.hex"
    status=1
  fi
  # Listing, debug and object files are rebuilt on demand and carry dates
  # and local paths, so only the .hex is kept.
  rm -f "$name.cod" "$name.lst" "$name.o" "$name.err"
done
exit $status
