#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real program on a private X server: its window found by caption, its
# client area where the window's layout puts it, the Japanese captions drawn
# with real glyphs, a picture opened by typing its path into the real file
# dialog and shown in the tile, a second one from the same folder by its
# full path typed at a person's pace (the dialog then starts with the first
# one's name chosen), and the end button ending the program. The folder has
# a one-letter name: the typed path reaches it right after its parent.
# Screenshots and logs stay in the output folder (the second argument).
set -euo pipefail
source "$(dirname "$0")/common.bash"

start_display
# The picture: 40 x 20, red on the left, blue on the right; small enough to
# be laid unscaled into the tile's top-left quarter.
mkdir "$home/x"
picture=$home/x/fixture.bmp
convert -size 20x20 xc:'#ff0000' -size 20x20 xc:'#0000ff' +append BMP3:"$picture"
second=$home/x/second.bmp
convert -size 20x20 xc:'#00ff00' -size 20x20 xc:'#ffff00' +append BMP3:"$second"

start_program
echo "window $win at $win_x,$win_y, $win_w x $win_h (menu bar $menu)"
# The client area is 374 x 166 at 56, 81; the menu bar sits above it.
[ "$win_x" -eq 56 ] || fail "left edge at $win_x, not 56"
[ "$win_w" -eq 374 ] || fail "width $win_w, not 374"
[ "$menu" -gt 0 ] || fail "no menu bar above the client area (height $win_h)"
[ "$cy" -eq 81 ] || fail "client area's top at $cy, not 81"

shot start
# Captions: the button texts are drawn (dark pixels inside the buttons) with
# real glyphs: two different four-character captions do not render alike, as
# the boxes of a missing font would.
crop start 131 13 69 19 caption-cmdLoad
crop start 131 43 69 19 caption-CmdPaste
load_ink=$(dark_pixels start 131 13 69 19)
paste_ink=$(dark_pixels start 131 43 69 19)
differ=$(compare -metric AE "$out/caption-cmdLoad.png" "$out/caption-CmdPaste.png" null: 2>&1 || true)
echo "caption ink: 画像読込 $load_ink, 貼り付け $paste_ink; pixels that differ: $differ"
[ "$load_ink" -gt 30 ] && [ "$paste_ink" -gt 30 ] || fail "button captions are not drawn"
[ "${differ%% *}" -gt 30 ] 2>/dev/null || fail "the two captions render alike (no Japanese font?)"
[ "$(dark_pixels start 72 140 280 12)" -eq 0 ] || fail "the file-name label is not empty at start"

# Open the picture through the real dialog.
click_button cmdLoad
answer_file_dialog Open "$picture"

# The picture lies unscaled in the tile's top-left quarter, inside picMain's
# 2-pixel border at 10, 10: red from x = 12, blue from x = 32; the rest of
# the 80 x 40 tile is background.
wait_for_tile_colour opened 255,0,0 || fail "the picture is not in the tile: $(pixel opened 22 22)"
[ "$(pixel opened 42 22)" = "0,0,255" ] || fail "the picture's right half is not in the tile"
background=$(pixel opened 72 22)
[ "$background" != "255,0,0" ] && [ "$background" != "0,0,255" ] || fail "the other quarters are not background"
[ "$(dark_pixels opened 72 140 280 12)" -gt 20 ] || fail "the file-name label does not show the path"

echo "the second picture: its full path typed key by key, then Enter"
click_button cmdLoad
dialog=$(find_window Open) || fail "no open dialog the second time"
wait_painted "$dialog" second-dialog || fail "the open dialog was never painted the second time"
focus "$dialog"
xdotool type --delay 100 "$second"
xdotool key Return
wait_window_gone Open || fail "Enter on the typed path of the second picture opened nothing"
wait_for_tile_colour second 0,255,0 || fail "the second picture is not in the tile: $(pixel second 22 22)"
[ "$(pixel second 42 22)" = "255,255,0" ] || fail "the second picture's right half is not in the tile"

end_program
echo "PASS"
