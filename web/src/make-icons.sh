#!/usr/bin/env bash
# Renders the program's icon (app/icon/teochew.svg) into the PNG sizes a phone's home screen asks
# the web app manifest for (librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")"
for size in 192 512; do
  rsvg-convert -w "$size" -h "$size" ../../app/icon/teochew.svg -o "icon-$size.png"
done
