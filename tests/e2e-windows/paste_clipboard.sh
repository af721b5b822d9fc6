#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Pasting what a plain Win32 program put on the clipboard and left there: a
# raw CF_DIB is imported without a message (the picture in the tile, the
# file-name label emptied); CF_TEXT alone gets the paste error box and
# changes nothing; a picture file copied as Explorer copies it opens as that
# file, and one that is broken is named with its reason. A DIB whose pixel
# data is shorter than its header says, and one of
# more than the 193 MiB a paste takes, get the "could not read" message and
# change nothing, every time; a program that offers a DIB and hangs when
# asked for it gets the message that it does not answer within 5 seconds of
# the click, and the window answers afterwards.
set -euo pipefail
source "$(dirname "$0")/common.bash"

error_title='クリップボードから貼り付けエラー'
unreadable='クリップボード上の画像を読み込めませんでした。画像が大きすぎるか、壊れています'
silent='クリップボード上の画像を読み込めませんでした。画像を持っているプログラムが応答しません'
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

echo "a broken PNG copied in Explorer: named with its reason, as the open command names it"
crop_tile copied copied-tile
convert -size 40x30 xc:'#00ffff' PNG24:"$home/broken.png"
truncate -s 60 "$home/broken.png"
run_helper clipboard_owner files "$(windows_path "$home/broken.png")" || fail "the clipboard owner failed"
click_button CmdPaste
expect_message_text '画像読込エラー' \
  "「$(windows_path "$home/broken.png")」を画像として読み込めませんでした。ファイルが壊れているか、途中で切れています。"
wait_for_tile_same broken-copied copied-tile || fail "pasting a broken copied file changed the tile"

echo "DIBs whose pixel data is cut short, and one of 224 MB: refused, each paste alike"
convert -size 64x48 xc:'#ffff00' BMP3:"$home/yellow.bmp"
head -c $((54 + 3 * 64 * 3)) "$home/yellow.bmp" >"$home/three-rows.bmp"
cp "$home/yellow.bmp" "$home/small-size.bmp"
printf '\x0a\x00\x00\x00' | dd of="$home/small-size.bmp" bs=1 seek=34 conv=notrunc status=none
truncate -s $((54 + 10)) "$home/small-size.bmp"
for row in "three-rows|dib $(windows_path "$home/three-rows.bmp")" \
  "small-size|dib $(windows_path "$home/small-size.bmp")" "224MB|big 8000x7000"; do
  read -r -a arguments <<<"${row#*|}"
  for paste in 1 2; do
    # Offered again: reading the message (Ctrl+C) took the clipboard.
    echo "the ${row%%|*} DIB, paste $paste"
    run_helper clipboard_owner "${arguments[@]}" || fail "the clipboard owner failed"
    click_button CmdPaste
    expect_message_text "$error_title" "$unreadable"
    wait_for_tile_same "${row%%|*}-$paste" copied-tile || fail "pasting the ${row%%|*} DIB changed the tile"
  done
done

echo "a program that offers a DIB and hangs when asked for it"
"$wine_run" "$(helper clipboard_owner.exe)" hung >"$home/hung.out" 2>"$out/hung.log" &
hung=$!
background_pids+=("$hung")
wait_until "$patience" grep -q ready "$home/hung.out" || fail "the hung owner did not take the clipboard"
start=$(date +%s%N)
click_button CmdPaste
# Polled, so the time measured is the message's own.
until window_shown "$error_title"; do
  [ $(($(date +%s%N) - start)) -lt $((patience * 1000000000)) ] || fail "no message for a hung owner"
  sleep 0.05
done
waited_ms=$((($(date +%s%N) - start) / 1000000))
echo "message after $waited_ms ms with an owner that never renders"
[ "$waited_ms" -lt 5000 ] || fail "the window was blocked for $waited_ms ms"
expect_message_text "$error_title" "$silent"
wait_for_tile_same hung copied-tile || fail "pasting from the hung owner changed the tile"
kill "$hung" 2>/dev/null || true

# The window answers again: the end button works.
end_program
echo "PASS"
