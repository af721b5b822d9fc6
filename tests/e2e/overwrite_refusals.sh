#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# 上書き保存 where it must not write over the current file. A tile from a
# photo: the "not a bitmap" message, then the save dialog; cancelled with
# Esc, the photo keeps its bytes, nothing is written and the command stays
# disabled. A tile from the clipboard, through the menu by access keys: the
# "from the clipboard" message, then the save dialog, and the tile is saved
# where the user says. A BMP file opened with the first entry, after a save
# as cancelled with Esc and after one into a pipe, which fails: the "not a
# bitmap" message and the save dialog each time, and the BMP keeps its bytes.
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

echo "a BMP file: 保  存 cancelled with Esc, then 上書き保存"
# In a folder of its own: the open dialog starts at the file saved last.
mkdir "$home/pictures"
bmp=$home/pictures/source.bmp
convert -size 64x48 -seed 5 plasma:fractal BMP3:"$bmp"
bmp_sum=$(md5sum <"$bmp")
click_button cmdLoad
answer_file_dialog Open "$bmp"
wait_for_tile_size bmp-opened 100x74 || fail "the BMP gave a $(tile_size bmp-opened) tile"
crop_tile bmp-opened bmp-opened-tile
click_button cmdKscope
wait_for_tile_change bmp-kaleidoscope bmp-opened-tile || fail "the kaleidoscope changed nothing"
# Esc in a save dialog, which must then close.
cancel_save_dialog() {
  local dialog
  dialog=$(find_window 'Save As') || fail "no save dialog ($1)"
  wait_painted "$dialog" "$1-dialog" || fail "the save dialog was never painted ($1)"
  focus "$dialog"
  xdotool key Escape
  wait_window_gone 'Save As' || fail "Esc did not cancel the save dialog ($1)"
}
not_bitmap=$'この画像の元画像はビットマップ形式ではありません。\n名前を付けて保存してください'
click_button cmdSave
cancel_save_dialog save-as
click_button cmdOsave
# Not written at once: the message and the save dialog come up first.
expect_message "$title" "$not_bitmap" after-cancel-message
cancel_save_dialog after-cancel
[ "$(md5sum <"$bmp")" = "$bmp_sum" ] || fail "上書き保存 after a cancelled save as wrote over the BMP"

echo "the same after a save as into a pipe, which fails"
pipe=$home/pictures/pipe
mkfifo "$pipe"
click_button CmdKscope2
wait_for_tile_change bmp-half-scale bmp-kaleidoscope-tile || fail "x2 changed nothing"
click_button cmdSave
type_into_file_dialog 'Save As' "$pipe" pipe-dialog
# The name is taken: Qt asks before it replaces it, and Yes goes on.
question=$(wait_until "$patience" other_window 'Save As' "$dialog") || fail "no question before the pipe is replaced"
focus "$question"
xdotool key alt+y
wait_window_gone 'Save As' || fail "the save dialog stayed open after Yes"
expect_message '保存エラー' "「$pipe」に保存できませんでした。
「$pipe」は通常のファイルではありません（パイプや装置などには読み書きしません）。" pipe-message
click_button cmdOsave
expect_message "$title" "$not_bitmap" after-failure-message
cancel_save_dialog after-failure
[ "$(md5sum <"$bmp")" = "$bmp_sum" ] || fail "上書き保存 after a failed save as wrote over the BMP"
[ -p "$pipe" ] || fail "the pipe was replaced"

end_program
echo "PASS"
