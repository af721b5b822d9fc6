#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Sizes typed into the real fields that the size command refuses: each gets
# its message box (a real window, found by its title, saying exactly its
# text), the tile stays as it was, and the field at fault is emptied and has
# the focus, so what the user types next goes into it.
set -euo pipefail
source "$(dirname "$0")/common.bash"

title='サイズ指定エラー'
m1='10から100までの数字を指定してください'
m2='指定できるのは10から100までの数字です'

start_display
# Four colours in a 40 x 20 picture: an 80 x 40 tile whose mirroring shows.
convert -size 20x10 xc:'#ff0000' xc:'#00ff00' +append \( -size 20x10 xc:'#0000ff' xc:'#ffff00' +append \) \
  -append BMP3:"$home/quarters.bmp"
start_program
click_button cmdLoad
answer_file_dialog Open "$home/quarters.bmp"
wait_for_tile_size opened 80x40 || fail "the opened picture's tile is $(tile_size opened), not 80x40"
click_button cmdKscope
crop_tile opened opened-tile
wait_for_tile_change kaleidoscope opened-tile || fail "the kaleidoscope changed nothing"

# Width | Height | message | typed next, into the field at fault | tile then
cases=(
  "5|40|$m1|60|60x40"
  "abc|40|$m2|70|70x40"
  "150|40|$m2|80|80x40"
  "|40|$m1|90|90x40"
  "10|9|$m1|20|10x20"
)
refused_shown() {
  tile_same "$name-refused" "$name-before" \
    && [ "$(dark_pixels "$name-refused" $((fault[0] + 2)) $((fault[1] + 2)) 26 15)" -eq 0 ] \
    && { [ -z "$width" ] || [ "$(dark_pixels "$name-refused" $((other[0] + 2)) $((other[1] + 2)) 26 15)" -gt 0 ]; }
}
before=kaleidoscope
for i in "${!cases[@]}"; do
  IFS='|' read -r width height message retyped expected <<<"${cases[$i]}"
  name=case$i
  echo "Width '$width', Height '$height': expecting \"$message\""
  crop_tile "$before" "$name-before"
  type_into_field Text1 "$width"
  type_into_field Text2 "$height"
  click_button CmdSize
  expect_message "$title" "$message" "$name-message"

  # The field at fault is empty (no ink inside its frame); the other keeps its
  # text; the tile is as it was: once the main window has repainted what the
  # box covered (the reasons of a failure are read from the last screenshot).
  if [ "$expected" = 10x20 ]; then fault=(252 107) other=(170 107); else fault=(170 107) other=(252 107); fi
  wait_for_shot "$name-refused" refused_shown || true
  same_image "$name-refused-tile" "$name-before" || fail "$name: the tile changed on a refused size"
  [ "$(dark_pixels "$name-refused" $((fault[0] + 2)) $((fault[1] + 2)) 26 15)" -eq 0 ] \
    || fail "$name: the field at fault still shows text"
  [ -z "$width" ] || [ "$(dark_pixels "$name-refused" $((other[0] + 2)) $((other[1] + 2)) 26 15)" -gt 0 ] \
    || fail "$name: the other field lost its text"

  # No window manager hands the focus back to the main window: do what it
  # would, then type without clicking. The text lands in the field at fault.
  focus "$win"
  xdotool type --delay 20 "$retyped"
  click_button CmdSize
  wait_for_tile_size "$name-applied" "$expected" \
    || fail "$name: typing $retyped after the message gave a tile of $(tile_size "$name-applied"), not $expected"
  crop_tile "$name-applied" "$name-applied-tile"
  mirror_symmetric "$name-applied-tile" || fail "$name: the $expected tile is not mirror-symmetric"
  before=$name-applied
done

end_program
echo "PASS"
