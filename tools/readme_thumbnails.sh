#!/usr/bin/env bash
# Crops the README's thumbnails of the seven effects out of the demo's
# contact sheet: each effect's tile at 50 percent of its span, as a small
# PNG in docs/images/. Run scripts/demo first (it writes the sheet).
# usage: tools/readme_thumbnails.sh [CONTACT_SHEET]   (dravik-demo/contact-sheet.png)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
sheet="${1:-$root/dravik-demo/contact-sheet.png}"
if [ ! -f "$sheet" ]; then
  echo "readme_thumbnails: no $sheet; run scripts/demo first" >&2
  exit 1
fi
out="$root/docs/images"
mkdir -p "$out"
# The sheet's layout, as the demo draws it (cmd_demo.cpp): a 40-pixel
# header, a 300-pixel label column, tiles of 256 x 144 with 4-pixel gaps;
# the 50% tile is the third of each row.
label=300 header=40 tile_w=256 tile_h=144 gap=4 column=2
x=$((label + column * (tile_w + gap)))
# Rows of the sheet: one per effect, then the wipe patterns, then the
# watermark presets; the wipe and the watermark show one of theirs.
for entry in crossfade:0 fadein:1 fadeout:2 chromakey:3 overlay:4 wipe:9 watermark:20; do
  name="${entry%%:*}" row="${entry##*:}"
  y=$((header + row * (tile_h + gap)))
  ffmpeg -loglevel error -y -i "$sheet" \
    -vf "crop=$tile_w:$tile_h:$x:$y,scale=192:108:flags=area" -frames:v 1 "$out/$name.png"
  echo "$out/$name.png"
done
