#!/usr/bin/env bash
# Draws the two glyphs of the "first frame" button into data/ (ImageMagick):
# first0.bmp, an empty film frame (no first frame set), and first1.bmp, the same frame holding a
# small landscape (a first frame is set). Run it again after changing the drawing.
set -euo pipefail
cd "$(dirname "$0")/.."

frame=(-fill '#3c3c3c' -draw 'rectangle 0,2 15,13'
       -fill '#f4f4f4' -draw 'rectangle 1,3 1,3' -draw 'rectangle 1,6 1,6' -draw 'rectangle 1,9 1,9' -draw 'rectangle 1,12 1,12'
       -fill '#f4f4f4' -draw 'rectangle 14,3 14,3' -draw 'rectangle 14,6 14,6' -draw 'rectangle 14,9 14,9' -draw 'rectangle 14,12 14,12')

convert -size 16x16 xc:'#c0c0c0' "${frame[@]}" \
    -fill '#8a8a8a' -draw 'rectangle 3,4 12,11' \
    BMP3:data/first0.bmp

convert -size 16x16 xc:'#c0c0c0' "${frame[@]}" \
    -fill '#4a90e2' -draw 'rectangle 3,4 12,11' \
    -fill '#ffd84a' -draw 'rectangle 9,5 10,6' \
    -fill '#3d8b40' -draw 'polygon 3,11 6,7 8,9 10,8 12,11' \
    BMP3:data/first1.bmp
