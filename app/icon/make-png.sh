#!/usr/bin/env bash
# Renders the icon's drawing into the 32 x 32 PNG that the window uses (ImageMagick).
set -euo pipefail
cd "$(dirname "$0")"
convert -background none teochew.svg -resize 32x32 PNG32:teochew-32.png
