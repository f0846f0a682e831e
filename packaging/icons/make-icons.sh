#!/usr/bin/env bash
# Renders the loader's icon for the Linux desktop: PNGs of the sizes the icon
# theme looks for, from ui/win32/icon/ZelvorBootloader.mvg, the drawing the
# Windows icon is rendered from; zelvor-bootloader.svg gives the same shapes
# for scalable use. Needs ImageMagick.
set -euo pipefail
cd "$(dirname "$0")"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

convert -background none -size 512x512 mvg:../../ui/win32/icon/ZelvorBootloader.mvg "$work/master.png"
for size in 16 24 32 48 64 128 256; do
  # +set date: no time stamps, so the same drawing gives the same bytes.
  convert "$work/master.png" -filter Lanczos -resize "${size}x${size}" -alpha on \
    -define png:exclude-chunks=date,time +set date:create +set date:modify \
    "PNG32:zelvor-bootloader-$size.png"
done
