#!/usr/bin/env bash
# Writes, as Intel HEX, what a board holds after a correct write of HEXFILE:
# the file as srec_cat reads it, with its first eight bytes moved to 0x7F38
# and the jump into the bootloader in their place, code below 0x7F38, EEPROM
# offsets 0..255, and 0xFF left out since it reads as erased. Meant for
# programs that stay clear of the bootloader's area from 0x7F38 up.
set -euo pipefail
if [ $# -ne 2 ]; then
  echo "usage: $0 HEXFILE OUTFILE" >&2
  exit 2
fi
hex=$1
out=$2
srec_cat \
  '(' \
    "$hex" -intel -crop 8 0x7F38 \
    "$hex" -intel -crop 0 8 -offset 0x7F38 \
    -generate 0 8 -repeat-data 0xD3 0x8C 0x9B 0x8C 0xA0 0xEF 0x3F 0xF0 \
    "$hex" -intel -crop 0xF00000 0xF00100 \
  ')' -unfill 0xFF 1 \
  -o "$out" -intel
