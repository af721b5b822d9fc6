#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# What the desktops' screen comparison says of screens made to look as the
# shells were seen to draw a tile: repeated from the corner (passes, also
# with a window over it that is left out), from the centre, at twice its
# size, stretched over the screen, or not at all.
#   screen_check_test.sh SCREEN_CHECK SCRATCH-FOLDER
set -euo pipefail
check=$(realpath "$1") dir=$2
mkdir -p "$dir"
cd "$dir"
convert -size 50x50 xc:'#808080' -fill '#ff0000' -draw 'rectangle 0,0 19,19' -fill '#00c000' \
  -draw 'rectangle 30,0 49,19' -fill '#0000ff' -draw 'rectangle 0,30 19,49' tile.png
convert -size 640x400 tile:tile.png corner.png
convert corner.png -fill white -draw 'rectangle 100,100 299,199' window.png
convert -size 690x450 tile:tile.png -crop 640x400+5+25 +repage centred.png
convert tile.png -scale 200% tile2.png
convert -size 640x400 tile:tile2.png doubled.png
convert tile.png -resize 640x400\! stretched.png
convert -size 640x400 xc:black black.png

failures=0
expect() {
  local status=$1 words=$2 screen=$3 said result=0
  shift 3
  said=$("$check" --explain "$@" "$screen.png" tile.png) || result=$?
  if [ "$result" != "$status" ] || [[ "$said" != *"$words"* ]]; then
    echo "FAIL: $screen $*: exit $result, \"$said\"; expected exit $status and \"$words\""
    failures=$((failures + 1))
  fi
}
expect 0 "the tile 1:1 from (0,0) on all 256000 pixels" corner
expect 0 "on all 236000 pixels" window --exclude=100,100,200,100
expect 1 "closest: the tile 1:1 from (0,0)" window
expect 1 "closest: the tile 1:1 from (45,25), the grid centred on the screen (100 %)" centred
expect 1 "closest: the tile at 2:1 from (0,0)" doubled
expect 1 "closest: one tile stretched to the 640x400 screen (x12.8, x8)" stretched
expect 1 "nothing like the tile (at best 0.00 %), mostly #000000 (100 %)" black
expect 2 "" corner --exclude=0,0,640,400
((failures == 0))
