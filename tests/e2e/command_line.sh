#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# `tessalo PATH`, as a file manager's "Open with" starts it: the picture's
# tile is there at start with its path in the label, and the overwrite then
# writes over that file at once. A PATH that is not a picture gives the
# open-error message, and once it is closed the window is as empty as
# after a start without a path.
set -euo pipefail
source "$(dirname "$0")/common.bash"

start_display
# 40 x 20, red on the left, blue on the right, in a folder whose name has a
# space and Japanese in it.
mkdir -p "$home/写真 フォルダ"
picture="$home/写真 フォルダ/opened.bmp"
convert -size 20x20 xc:'#ff0000' -size 20x20 xc:'#0000ff' +append BMP3:"$picture"
printf 'not a picture' >"$home/notes.png"

# Closes the box titled $1 with Enter, once it is painted and has the focus.
close_box() {
  local box
  box=$(find_window "$1") || fail "no message box titled $1"
  wait_painted "$box" box || fail "the box $1 was never painted"
  focus "$box"
  xdotool key Return
  wait_window_gone "$1" || fail "the box $1 did not close on Enter"
}

# What an empty window shows where a picture goes: the tile, the size
# fields and the file-name label (the buttons show where the pointer is).
empty_parts() {
  crop "$1" 0 0 120 120 "$1-tile"
  crop "$1" 170 107 112 19 "$1-fields"
  crop "$1" 0 132 374 20 "$1-label"
}
same_parts() { same_image "$1-tile" "$2-tile" && same_image "$1-fields" "$2-fields" && same_image "$1-label" "$2-label"; }
start_program
empty_parts started
end_program

start_program "$picture" "$home/notes.png"
wait_for_tile_colour opened 255,0,0 || fail "the picture is not in the tile at start: $(pixel opened 22 22)"
[ "$(pixel opened 42 22)" = "0,0,255" ] || fail "the picture's right half is not in the tile"
[ "$(tile_size opened)" = 80x40 ] || fail "the picture gave a $(tile_size opened) tile"
[ "$(dark_pixels opened 72 140 280 12)" -gt 20 ] || fail "the file-name label does not show the path"
original=$(md5sum <"$picture")
click_button cmdKscope
click_button cmdOsave
wait_until "$patience" file_changed "$picture" "$original" || fail "the overwrite did not write the opened file"
read_bmp "$picture" overwritten
[ "$(identify -format '%wx%h' "$out/overwritten.png")" = 80x40 ] || fail "the overwritten file is not the 80 x 40 tile"
end_program

start_program "$home/notes.png"
close_box '画像読込エラー'
# The window repaints where the box was.
empty_as() { empty_parts "$1" && same_parts "$1" "$2"; }
wait_for_shot after-message empty_as after-message started || fail "the window is not empty after a path it cannot read"
end_program
echo "PASS"
