#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The typical run of tessalo.exe under wine: a photo opened through the
# system's open dialog by typing its Windows path, the kaleidoscope by its
# access keys, x2 and undo, 73 x 41 typed into the fields, the preview and
# 壁紙に指定; then read back from wine's registry and files: TileWallpaper "1",
# WallpaperStyle "0", Wallpaper naming ...\AppData\Local\Tessalo\万華鏡.bmp,
# that file equal to the tile on the screen, and the system reporting the same
# wallpaper; save as and overwrite read back with netpbm: right after a save
# as 上書き保存 asks for a name, after an open it replaces the file at once.
set -euo pipefail
source "$(dirname "$0")/common.bash"

start_display
photo=$home/photo.jpg
convert -size 640x480 -seed 7 plasma:fractal -blur 0x1 -quality 90 "$photo"
start_program

echo "open the photo through the system's dialog, by its Windows path"
click_button cmdLoad
answer_system_dialog "$(windows_path "$photo")"
wait_for_tile_size opened 100x74 || fail "the photo gave a tile of $(tile_size opened), not 100x74"
crop opened 12 12 50 37 opened-quarter
[ "$(identify -format %k "$out/opened-quarter.png")" -gt 500 ] || fail "the photo is not in the top-left quarter"

echo "kaleidoscope: Alt+E, then K"
crop_tile opened opened-tile
keys alt+e k
wait_for_tile_change kaleidoscope opened-tile || fail "the kaleidoscope changed nothing"
mirror_symmetric kaleidoscope-tile || fail "the kaleidoscope tile is not mirror-symmetric"

echo "x2, then undo"
click_button CmdKscope2
wait_for_tile_change half-scale kaleidoscope-tile || fail "x2 changed nothing"
mirror_symmetric half-scale-tile || fail "the x2 tile is not mirror-symmetric"
click_button CmdUndo
wait_for_tile_change undone half-scale-tile || fail "undo changed nothing"
same_image undone-tile kaleidoscope-tile || fail "undo did not bring back the kaleidoscope tile"

echo "73 x 41 typed into the fields, then サイズ変更"
type_into_field Text1 73
type_into_field Text2 41
click_button CmdSize
wait_for_tile_size sized 73x41 || fail "73 and 41 gave a tile of $(tile_size sized)"
crop_tile sized tile
mirror_symmetric tile || fail "the 73 x 41 tile is not mirror-symmetric"

echo "the preview, then 壁紙に指定"
click_button cmdWP
preview=$(find_window 'タイル表示プレビュー') || fail "no preview window"
wallpaper=$local_appdata/Tessalo/万華鏡.bmp
expected_path="C:\\users\\$(id -un)\\AppData\\Local\\Tessalo\\万華鏡.bmp"
rm -f "$wallpaper"
# Clicked once the preview shows the tile repeated from its corner: the
# second copy along and down lies clear of the buttons.
preview_repeats_tile() {
  local px py
  shot preview
  read -r px py _ _ < <(window_geometry "$preview")
  crop_screen preview $((px + 73)) $((py + 41)) 73 41 preview-copy
  same_image preview-copy tile
}
wait_until "$patience" preview_repeats_tile || fail "the preview does not show the tile repeated from its corner"
click_in "$preview" 324 152
wallpaper_named() {
  [ -s "$wallpaper" ] && export_key 'Control Panel\Desktop' desktop \
    && grep -q '^"Wallpaper"=".*万華鏡.bmp"$' "$out/desktop.reg"
}
# Should it never be, each part is checked below with a message of its own.
wait_until "$patience" wallpaper_named || true
[ -s "$wallpaper" ] || fail "no wallpaper file at $wallpaper"
read_bmp "$wallpaper" wallpaper-file
same_image wallpaper-file tile || fail "the wallpaper file is not the 73 x 41 tile on the screen"
grep -qx '"TileWallpaper"="1"' "$out/desktop.reg" || fail "TileWallpaper is not \"1\" (see desktop.reg)"
grep -qx '"WallpaperStyle"="0"' "$out/desktop.reg" || fail "WallpaperStyle is not \"0\" (see desktop.reg)"
grep -qxF "\"Wallpaper\"=\"${expected_path//\\/\\\\}\"" "$out/desktop.reg" \
  || fail "Wallpaper does not name $expected_path (see desktop.reg)"
run_helper spi_wallpaper "$(windows_path "$out/spi.txt")" || fail "SPI_GETDESKWALLPAPER failed"
[ "$(cat "$out/spi.txt")" = "$expected_path" ] || fail "the system reports the wallpaper $(cat "$out/spi.txt")"

echo "save as, through the system's dialog"
mkdir "$home/tiles"
saved=$home/tiles/mirrored.bmp
click_button cmdSave
answer_system_dialog "$(windows_path "$saved")"
wait_until "$patience" test -s "$saved" || fail "nothing was saved at $saved"
read_bmp "$saved" saved-file
same_image saved-file tile || fail "the saved file is not the 73 x 41 tile on the screen"

echo "x2, then 上書き保存 right after the save as: the not-a-bitmap message, then the save dialog"
saved_sum=$(md5sum <"$saved")
click_button CmdKscope2
wait_for_tile_change half-scale-2 tile || fail "x2 changed nothing"
click_button cmdOsave
message=$(find_window '上書き保存エラー') || fail "no message titled 上書き保存エラー after 上書き保存"
focus "$message"
xdotool key Return
wait_window_gone '上書き保存エラー' || fail "the message did not close on Enter"
again=$home/tiles/again.bmp
answer_system_dialog "$(windows_path "$again")"
wait_until "$patience" test -s "$again" || fail "nothing saved at $again"
read_bmp "$again" again-file
same_image again-file half-scale-2-tile || fail "the file saved after the message is not the tile on the screen"
[ "$(md5sum <"$saved")" = "$saved_sum" ] || fail "上書き保存 wrote over the file saved before"

echo "the saved BMP opened again, kaleidoscope, 上書き保存: replaced at once"
click_button cmdLoad
answer_system_dialog "$(windows_path "$saved")"
wait_for_tile_size reopened 100x56 || fail "the saved 73 x 41 tile opened as a $(tile_size reopened) tile"
crop_tile reopened reopened-tile
click_button cmdKscope
wait_for_tile_change reopened-kaleidoscope reopened-tile || fail "the kaleidoscope changed nothing"
click_button cmdOsave
wait_until "$patience" file_changed "$saved" "$saved_sum" || fail "上書き保存 did not replace the opened BMP"
window_shown '上書き保存エラー' && fail "上書き保存 showed a message"
read_bmp "$saved" overwritten-file
same_image overwritten-file reopened-kaleidoscope-tile || fail "the overwritten file is not the tile on the screen"

end_program
echo "PASS"
