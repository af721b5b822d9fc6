#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The typical run, as a user goes through it on a bare X11 desktop: a photo
# opened through the real file dialog, the kaleidoscope from the menu by its
# access keys, x2 and undo, 30 x 30 from the size submenu, 73 x 41 typed into
# the fields, the tiled preview, the wallpaper (the X root shows the tile
# from 0, 0 with its period; the wallpaper file and the tiling value land in
# the user's folders), save as through the real save dialog, an overwrite
# right after it (which asks for a name), and an overwrite of a reopened BMP.
# Every step is checked on screenshots, and what is written on disk is read
# back and compared with the tile on the screen.
set -euo pipefail
source "$(dirname "$0")/common.bash"

start_display
# A photo-like picture: smooth, every pixel different from its mirror image.
photo=$home/photo.jpg
convert -size 640x480 -seed 7 plasma:fractal -blur 0x1 -quality 90 "$photo"
photo_sum=$(md5sum <"$photo")
start_program
shot start
[ "$(dark_pixels start 72 140 280 12)" -eq 0 ] || fail "the file-name label is not empty at start"

echo "open the photo through the dialog"
click_button cmdLoad
answer_file_dialog Open "$photo"
# 640 x 480 fits into a 50 x 37 tile source: a 100 x 74 tile, the photo in
# its top-left quarter and background elsewhere.
wait_for_tile_size opened 100x74 || fail "the photo gave a tile of $(tile_size opened), not 100x74"
crop opened 12 12 50 37 opened-quarter
crop opened 62 12 50 74 opened-right
crop opened 12 49 50 37 opened-bottom
[ "$(identify -format %k "$out/opened-quarter.png")" -gt 500 ] || fail "the photo is not in the top-left quarter"
[ "$(identify -format %k "$out/opened-right.png")" -eq 1 ] || fail "the right half is not plain background"
[ "$(identify -format %k "$out/opened-bottom.png")" -eq 1 ] || fail "the bottom-left quarter is not plain background"
[ "$(dark_pixels opened 72 140 280 12)" -gt 30 ] || fail "the file-name label does not show the path"

echo "kaleidoscope: Alt+E, then K"
crop_tile opened opened-tile
keys alt+e k
wait_for_tile_change kaleidoscope opened-tile || fail "the kaleidoscope changed nothing"
[ "$(tile_size kaleidoscope)" = 100x74 ] || fail "the kaleidoscope changed the tile's size"
mirror_symmetric kaleidoscope-tile || fail "the kaleidoscope tile is not mirror-symmetric"
crop kaleidoscope 12 12 50 37 kaleidoscope-quarter
same_image kaleidoscope-quarter opened-quarter || fail "the kaleidoscope changed the top-left quarter"

echo "the size fields show the tile's size: applied as they are, they give the same tile"
click_button Text1
xdotool key End BackSpace 0
click_button CmdSize
input_handled || fail "the window does not answer after サイズ変更"
wait_for_tile_same resized-as-shown kaleidoscope-tile \
  || fail "the fields' own size gave a different tile ($(tile_size resized-as-shown))"

echo "x2, then undo"
click_button CmdKscope2
wait_for_tile_change half-scale kaleidoscope-tile || fail "x2 changed nothing"
[ "$(tile_size half-scale)" = 100x74 ] || fail "x2 changed the tile's size"
mirror_symmetric half-scale-tile || fail "the x2 tile is not mirror-symmetric"
click_button CmdUndo
wait_for_tile_change undone half-scale-tile || fail "undo changed nothing"
same_image undone-tile kaleidoscope-tile || fail "undo did not bring back the kaleidoscope tile"

echo "30 x 30 from the size submenu: Alt+E, S, the third entry"
keys alt+e s Down Down Return
wait_for_tile_size sized-30 30x30 || fail "30x30 gave a tile of $(tile_size sized-30)"
crop_tile sized-30 sized-30-tile
mirror_symmetric sized-30-tile || fail "the 30 x 30 tile is not mirror-symmetric"

echo "73 x 41 typed into the fields, then サイズ変更"
type_into_field Text1 73
type_into_field Text2 41
click_button CmdSize
wait_for_tile_size sized 73x41 || fail "73 and 41 gave a tile of $(tile_size sized)"
crop_tile sized tile
mirror_symmetric tile || fail "the 73 x 41 tile is not mirror-symmetric"

echo "the tiled preview"
click_button cmdWP
preview=$(find_window 'タイル表示プレビュー') || fail "no preview window"
read -r px py pw ph < <(window_geometry "$preview")
[ "$pw x $ph" = "373 x 175" ] || fail "the preview is $pw x $ph, not 373 x 175"
[ "$px,$py" = "$win_x,$((win_y + win_h + 1))" ] \
  || fail "the preview is at $px,$py, not just below the main window ($win_x,$((win_y + win_h + 1)))"
# Tiles edge to edge from the window's corner; the two buttons lie on top.
buttons=(-fill black -draw 'rectangle 7,7 65,33' -draw 'rectangle 287,139 361,165')
convert -size 373x175 tile:"$out/tile.png" "${buttons[@]}" "$out/preview-expected.png"
preview_shown() {
  crop_screen preview "$px" "$py" 373 175 preview-area
  convert "$out/preview-area.png" "${buttons[@]}" "$out/preview-area-masked.png"
  same_image preview-area-masked preview-expected
}
wait_for_shot preview preview_shown || fail "the preview does not show the tile repeated from its corner"

echo "壁紙に指定 on a bare X11 desktop"
wallpaper=$home/.local/share/Tessalo/万華鏡.bmp
registry=$XDG_CONFIG_HOME/Tessalo/registry.json
click_in "$preview" 324 152
wait_until "$patience" test -s "$wallpaper" -a -s "$registry" || true
[ -s "$wallpaper" ] || fail "no wallpaper file at $wallpaper"
read_bmp "$wallpaper" wallpaper-file
same_image wallpaper-file tile || fail "the wallpaper file is not the 73 x 41 tile on the screen"
awk '/"Control Panel\\\\Desktop"/ {inside = 1} inside && /}/ {inside = 0}
  inside && /"TileWallpaper": "1"/ {found = 1} END {exit !found}' "$registry" \
  || fail "TileWallpaper is not \"1\" under Control Panel\\Desktop in $registry"
# The root, where no window of the program covers it, is the tile repeated
# from the screen's corner.
windows=(-fill black -draw "rectangle $win_x,$win_y $((win_x + win_w - 1)),$((win_y + win_h - 1))"
  -draw "rectangle $px,$py $((px + pw - 1)),$((py + ph - 1))")
convert -size 1280x1024 tile:"$wallpaper" "${windows[@]}" "$out/wallpaper-expected.png"
root_shows_tile() {
  convert "$out/wallpaper.png" "${windows[@]}" "$out/wallpaper-masked.png"
  same_image wallpaper-masked wallpaper-expected
}
wait_for_shot wallpaper root_shows_tile \
  || fail "the root window does not show the tile from 0, 0 ($(differing_pixels wallpaper-masked wallpaper-expected) pixels differ)"
# Done once: the button is disabled now, and clicking it writes nothing.
rm "$wallpaper"
click_in "$preview" 324 152
input_handled || fail "the window does not answer after a second 壁紙に指定"
[ ! -e "$wallpaper" ] || fail "壁紙に指定 wrote the wallpaper again: it stayed enabled"

echo "save as, through the save dialog"
mkdir "$home/tiles"
saved=$home/tiles/mirrored.bmp
crop wallpaper 72 140 280 12 label-before
click_button cmdSave
answer_file_dialog 'Save As' "$saved"
wait_until "$patience" test -s "$saved" || fail "nothing saved at $saved"
read_bmp "$saved" saved-file
same_image saved-file tile || fail "the saved file is not the 73 x 41 tile on the screen"
label_changed() { crop saved-as 72 140 280 12 label-after && ! same_image label-after label-before; }
wait_for_shot saved-as label_changed || fail "the file-name label did not change to the saved file"
[ "$(md5sum <"$photo")" = "$photo_sum" ] || fail "the photo was changed"

echo "x2, then 上書き保存 right after the save as: the not-a-bitmap message, then the save dialog"
saved_sum=$(md5sum <"$saved")
click_button CmdKscope2
wait_for_tile_change half-scale-2 tile || fail "x2 changed nothing"
click_button cmdOsave
expect_message '上書き保存エラー' $'この画像の元画像はビットマップ形式ではありません。
名前を付けて保存してください' overwrite-message
again=$home/tiles/again.bmp
answer_file_dialog 'Save As' "$again"
wait_until "$patience" test -s "$again" || fail "nothing saved at $again"
read_bmp "$again" again-file
same_image again-file half-scale-2-tile || fail "the file saved after the message is not the tile on the screen"
[ "$(md5sum <"$saved")" = "$saved_sum" ] || fail "上書き保存 wrote over the file saved before"

echo "the saved BMP opened again, kaleidoscope, 上書き保存: replaced at once"
click_button cmdLoad
answer_file_dialog Open "$saved"
wait_for_tile_size reopened 100x56 || fail "the saved 73 x 41 tile opened as a $(tile_size reopened) tile"
crop_tile reopened reopened-tile
click_button cmdKscope
wait_for_tile_change reopened-kaleidoscope reopened-tile || fail "the kaleidoscope changed nothing"
click_button cmdOsave
saved_changed() { [ "$(md5sum <"$saved")" != "$saved_sum" ]; }
wait_until "$patience" saved_changed || fail "上書き保存 did not replace the opened BMP"
input_handled || window_shown 'Save As' || window_shown '上書き保存エラー' \
  || fail "the window does not answer after 上書き保存"
window_shown 'Save As' && fail "上書き保存 asked for a name"
window_shown '上書き保存エラー' && fail "上書き保存 showed a message"
read_bmp "$saved" overwritten-file
same_image overwritten-file reopened-kaleidoscope-tile || fail "the overwritten file is not the tile on the screen"

end_program
echo "PASS"
