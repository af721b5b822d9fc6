#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# 上書き保存 where it must not write over the current file. A tile from a
# photo: the "not a bitmap" message, then the save dialog; cancelled with
# Esc, the photo keeps its bytes, nothing is written and the command stays
# disabled. A tile from the clipboard, through the menu by access keys: the
# "from the clipboard" message, then the save dialog, and the tile is saved
# where the user says.
set -euo pipefail
source "$(dirname "$0")/common.bash"
command -v xclip >/dev/null || fail "needs xclip"

title='上書き保存エラー'
start_display
photo=$home/photo.jpg
convert -size 160x120 -seed 3 plasma:fractal -quality 90 "$photo"
photo_sum=$(md5sum <"$photo")
convert -size 30x20 xc:'#ff0000' -size 10x20 xc:'#00ff00' +append PNG24:"$home/pasted.png"
start_program

echo "a tile from a photo"
click_button cmdLoad
answer_file_dialog Open "$photo"
wait_for_tile_size opened 100x74 || fail "the photo gave a $(tile_size opened) tile"
crop_tile opened opened-tile
click_button cmdKscope
wait_for_tile_change photo-kaleidoscope opened-tile || fail "the kaleidoscope changed nothing"
click_button cmdOsave
expect_message "$title" $'この画像の元画像はビットマップ形式ではありません。\n名前を付けて保存してください' photo-message
dialog=$(find_window 'Save As') || fail "no save dialog after the message"
focus "$dialog"
xdotool key Escape
wait_window_gone 'Save As' || fail "Esc did not cancel the save dialog"
[ "$(md5sum <"$photo")" = "$photo_sum" ] || fail "the photo was written over"
[ -z "$(find "$home" -name '*.bmp' -print -quit)" ] || fail "a cancelled save wrote $(find "$home" -name '*.bmp')"
# The command ran: it is disabled now, and a click shows nothing.
click_button cmdOsave
input_handled || window_shown "$title" || window_shown 'Save As' || fail "the window does not answer"
window_shown "$title" && fail "上書き保存 is still enabled after it ran"
window_shown 'Save As' && fail "上書き保存 is still enabled after it ran"

echo "a tile from the clipboard, 上書き保存 by Alt+F, S"
offer image/png xclip -quiet -selection clipboard -t image/png -i "$home/pasted.png"
click_button CmdPaste
wait_for_tile_colour pasted 255,0,0 || fail "the pasted picture is not in the tile"
crop_tile pasted pasted-tile
click_button cmdKscope
wait_for_tile_change kaleidoscope pasted-tile || fail "the kaleidoscope changed nothing"
keys alt+f s
expect_message "$title" 'この画像はクリップボードからのものです。名前を付けて保存してください' clipboard-message
saved=$home/from-clipboard.bmp
answer_file_dialog 'Save As' "$saved"
wait_until "$patience" test -s "$saved" || fail "nothing saved at $saved"
read_bmp "$saved" saved-file
same_image saved-file kaleidoscope-tile || fail "the saved file is not the tile on the screen"

end_program
echo "PASS"
