#!/usr/bin/env bash
# Renders ZelvorBootloader.mvg into ZelvorBootloader.ico: eight square images
# from 16 to 128 pixels, 32 bits per pixel with alpha. Needs ImageMagick.
set -euo pipefail
cd "$(dirname "$0")"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

sizes=(16 20 24 32 40 48 64 128)
convert -background none -size 512x512 mvg:ZelvorBootloader.mvg "$work/master.png"
images=()
for size in "${sizes[@]}"; do
  # +set date: no time stamps, so the same drawing gives the same bytes.
  convert "$work/master.png" -filter Lanczos -resize "${size}x${size}" -alpha on \
    -define png:exclude-chunks=date,time +set date:create +set date:modify \
    "PNG32:$work/$size.png"
  images+=("$work/$size.png")
done
convert "${images[@]}" -define icon:format=bmp ZelvorBootloader.ico
identify ZelvorBootloader.ico
