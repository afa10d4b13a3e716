#!/usr/bin/env bash
# Draws the program's icon (resource 128): a bank-blue shield with a white "N", as one .ico
# holding 16, 32 and 48 pixel images. The result is committed, so the build needs no ImageMagick.
# Usage: scripts/make_icon.sh [OUT]   (default: resources/icon128.ico of the repo)
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
OUT="${1:-$ROOT/resources/icon128.ico}"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT

# Drawn once at 256 pixels and scaled down, so every size has the same shape.
convert -size 256x256 xc:none \
  -fill '#0b4f9c' -stroke '#083a73' -strokewidth 8 \
  -draw "path 'M 128,12 L 230,48 L 230,120 C 230,186 186,226 128,246 C 70,226 26,186 26,120 L 26,48 Z'" \
  -fill white -stroke none \
  -draw "polygon 78,70 104,70 152,150 152,70 178,70 178,190 152,190 104,110 104,190 78,190" \
  "$WORK/shield.png"

for size in 16 32 48; do
  convert "$WORK/shield.png" -filter Lanczos -resize "${size}x${size}" \
    -define png:format=png32 "$WORK/icon-$size.png"
done
mkdir -p "$(dirname "$OUT")"
convert "$WORK/icon-16.png" "$WORK/icon-32.png" "$WORK/icon-48.png" "$OUT"
