#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A picture file copied in a file manager, on the real X11 clipboard: the
# owner offers what Nautilus offers for "Copy" (the file's URL as
# x-special/gnome-copied-files and text/uri-list, its path as text, no
# image). 貼り付け opens the file as the open dialog does: its tile, its
# path in the label, and the overwrite writes over it at once.
set -euo pipefail
source "$(dirname "$0")/common.bash"

start_display
picture=$home/copied.bmp
convert -size 20x20 xc:'#ff0000' -size 20x20 xc:'#0000ff' +append BMP3:"$picture"
printf 'copy\nfile://%s' "$picture" >"$home/gnome-copied-files"
printf 'file://%s\r\n' "$picture" >"$home/uri-list"
printf '%s' "$picture" >"$home/path.txt"
start_program

"$(helper clipboard_owner)" x-special/gnome-copied-files "$home/gnome-copied-files" \
  text/uri-list "$home/uri-list" UTF8_STRING "$home/path.txt" >"$home/owner.out" 2>"$out/owner.log" &
background_pids+=($!)
wait_until "$patience" grep -q ready "$home/owner.out" || fail "the clipboard owner did not take the clipboard"

click_button CmdPaste
expect_two_colour_tile pasted "the copied file"
window_shown 'クリップボードから貼り付けエラー' && fail "a paste message came up for a copied picture file"

overwrite_two_colour_tile "$picture" "the copied file"

echo "a list of copied files that never ends"
# An owner that streams its list for ever is left within the paste's time:
# the message for a clipboard with nothing to paste, the tile as it was, and
# the program never holds much of what was sent.
input_handled || fail "the program does not answer after the overwrite"
shot before-endless
crop_tile before-endless endless-before
offer text/uri-list "$(helper incr_clipboard_owner)" endless text/uri-list "$home/uri-list"
start=$(date +%s%N)
click_button CmdPaste
find_window 'クリップボードから貼り付けエラー' >/dev/null || fail "no message for a list that never ends"
waited_ms=$((($(date +%s%N) - start) / 1000000))
peak=$(awk '/^VmHWM:/ {print int($2 / 1024)}' "/proc/$app/status")
echo "message after $waited_ms ms, peak memory $peak MiB"
# A bar of behaviour, not of speed, as for a picture that never ends: the
# message within 5 s of the click (the program gives the owner 3.5 s).
[ "$waited_ms" -lt 5000 ] || fail "the message for a list that never ends came after $waited_ms ms"
max_peak=300
sanitized_build && max_peak=100000
[ "$peak" -lt "$max_peak" ] || fail "the program held $peak MiB reading a list that never ends"
expect_message 'クリップボードから貼り付けエラー' 'クリップボード上には何もありません' endless-message
wait_for_tile_same after-endless endless-before || fail "the refused paste changed the tile"

end_program
echo "PASS"
