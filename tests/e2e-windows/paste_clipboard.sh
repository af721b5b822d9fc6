#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Pasting what a plain Win32 program put on the clipboard and left there: a
# raw CF_DIB is imported without a message (the picture in the tile, the
# file-name label emptied); CF_TEXT alone gets the paste error box and
# changes nothing; a picture file copied as Explorer copies it opens as that
# file.
set -euo pipefail
source "$(dirname "$0")/common.bash"

error_title='クリップボードから貼り付けエラー'
start_display
convert -size 30x20 xc:'#ff0000' BMP3:"$home/red.bmp"
photo=$home/photo.bmp
convert -size 64x48 xc:'#0000ff' BMP3:"$photo"
start_program

echo "a file first, so the label shows a path"
click_button cmdLoad
answer_system_dialog "$(windows_path "$photo")"
wait_for_tile_colour opened 0,0,255 || fail "the picture file is not in the tile"
[ "$(dark_pixels opened 72 140 280 12)" -gt 30 ] || fail "the file-name label does not show the path"

echo "CF_DIB from another program"
run_helper clipboard_owner dib "$(windows_path "$home/red.bmp")" || fail "the clipboard owner failed"
click_button CmdPaste
wait_for_tile_colour pasted 255,0,0 || fail "the pasted DIB is not in the tile"
window_shown "$error_title" && fail "pasting a DIB showed a message"
[ "$(dark_pixels pasted 72 140 280 12)" -eq 0 ] || fail "the file-name label was not emptied"

echo "CF_TEXT alone"
run_helper clipboard_owner text "hello" || fail "the clipboard owner failed"
crop_tile pasted pasted-tile
click_button CmdPaste
box=$(find_window "$error_title" 10) || fail "no message box titled $error_title for text alone"
focus "$box"
xdotool key Return
wait_window_gone "$error_title" || fail "the message box did not close on Enter"
# wine repaints what the box covered a moment after it is gone.
wait_for_tile_same after-text pasted-tile || fail "pasting text changed the tile"

echo "a picture file copied in Explorer (CF_HDROP) opens as that file"
copied=$home/copied.bmp
convert -size 40x30 xc:'#00ff00' BMP3:"$copied"
run_helper clipboard_owner files "$(windows_path "$copied")" || fail "the clipboard owner failed"
click_button CmdPaste
wait_for_tile_colour copied 0,255,0 || fail "the copied file is not in the tile"
window_shown "$error_title" && fail "pasting a copied file showed a message"
[ "$(dark_pixels copied 72 140 280 12)" -gt 30 ] || fail "the file-name label does not show the copied file"

end_program
echo "PASS"
