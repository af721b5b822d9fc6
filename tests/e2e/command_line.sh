#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# `tessalo PATH`, as a file manager's "Open with" starts it: the picture's
# tile is there at start with its path in the label, and the overwrite then
# writes over that file at once. A PATH that is not a picture gives the
# open-error message, and once it is closed the window is as empty as
# after a start without a path. A file:// URL (what the launcher entry's %U
# gives) opens its file; a name whose bytes are not UTF-8 opens, and is
# overwritten, as itself; Qt's own options before "--" are Qt's (a file of
# that name is then named on the terminal), and every name after "--" is a
# picture.
set -euo pipefail
source "$(dirname "$0")/common.bash"

start_display
# 40 x 20, red on the left, blue on the right, in a folder whose name has a
# space and Japanese in it.
mkdir -p "$home/写真 フォルダ"
picture="$home/写真 フォルダ/opened.bmp"
convert -size 20x20 xc:'#ff0000' -size 20x20 xc:'#0000ff' +append BMP3:"$picture"
printf 'not a picture' >"$home/notes.png"
# Copies, as the overwrites below change the files they open: one named
# by a URL, one named like one of Qt's options in the folder the program
# starts in, one whose name is not UTF-8.
by_url="$home/写真 フォルダ/by url.bmp"
cp "$picture" "$by_url"
cp "$picture" "$home/-reverse"
bad=$home/$'bad\xff\xfe.bmp'
cp "$picture" "$bad"

# The path $1 as a file URL: every byte but the unreserved ones percent-encoded.
file_url() {
  local LC_ALL=C s=$1 out= c i
  for ((i = 0; i < ${#s}; i++)); do
    c=${s:i:1}
    case $c in
      [a-zA-Z0-9/._~-]) out+=$c ;;
      *) printf -v c '%%%02X' "'$c"; out+=$c ;;
    esac
  done
  echo "file://$out"
}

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
expect_two_colour_tile opened "the picture named at start"
overwrite_two_colour_tile "$picture" "the opened file"
end_program

start_program "$home/notes.png"
close_box '画像読込エラー'
# The window repaints where the box was.
empty_as() { empty_parts "$1" && same_parts "$1" "$2"; }
wait_for_shot after-message empty_as after-message started || fail "the window is not empty after a path it cannot read"
end_program

echo "a file URL"
start_program "$(file_url "$by_url")"
expect_two_colour_tile from-url "the picture named by its file URL"
overwrite_two_colour_tile "$by_url" "the file of the URL"
end_program

echo "a name that is not UTF-8"
start_program "$bad"
expect_two_colour_tile not-utf8 "the picture whose name is not UTF-8"
overwrite_two_colour_tile "$bad" "the file whose name is not UTF-8"
[ "$(find "$home" -maxdepth 1 -name 'bad*' | wc -l)" = 1 ] || fail "the overwrite wrote another file: $(ls "$home")"
end_program

echo "a picture named like Qt's option, after --"
start_program -reverse -- -reverse
expect_two_colour_tile after-dashes "the picture named after --"
grep -q 'tessalo -- -reverse' "$out/tessalo.log" || fail "the file taken as Qt's option was not named"
end_program

echo "only --"
start_program --
input_handled || fail "the window does not answer after --"
window_shown '画像読込エラー' && fail "-- was opened as a file"
wait_for_shot only-dashes empty_as only-dashes started || fail "the window is not empty after --"
end_program
echo "PASS"
