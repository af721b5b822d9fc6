#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The version window under wine (by the help menu's access keys; its
# system-information button, with no MSInfo location in the registry, gives
# its message; Esc closes it), the help viewer on the document beside the
# program, and every way out of the program, each on a
# fresh start: the end button with the preview open, Tessaloの終了(&X) by its
# access keys with the preview and the version window open, the close box
# (WM_CLOSE) alone, and the close box with the version window open, which
# keeps the program running until that window is closed too.
set -euo pipefail
source "$(dirname "$0")/common.bash"

main_caption='Tessalo Ver\.1\.0'
preview_caption='タイル表示プレビュー'
about='Tessaloのﾊﾞｰｼﾞｮﾝ情報'
help_caption='「Tessalo」ﾍﾙﾌﾟ'
start_display
convert -size 30x20 xc:'#ff0000' BMP3:"$home/red.bmp"

open_preview() {
  run_helper clipboard_owner dib "$(windows_path "$home/red.bmp")" || fail "$1: the clipboard owner failed"
  click_button CmdPaste
  wait_for_tile_colour "$1-pasted" 255,0,0 || fail "$1: the pasted picture is not in the tile"
  click_button cmdKscope
  click_button cmdWP
  find_window "$preview_caption" >/dev/null || fail "$1: no preview"
}
open_version_window() {
  keys alt+h Down Return
  find_window "$about" >/dev/null || fail "$1: no version window"
}
expect_no_windows() {
  for caption in "$main_caption" "$preview_caption" "$about"; do
    wait_window_gone "$caption" || fail "$1 left the window $caption"
  done
}
close_box() { run_helper close_window "$1" || fail "no window captioned $1 to close"; }

echo "the main window: its client area below the menu bar at its design place and size"
start_program
# 5610 x 2490 twips at 840, 1215: 374 x 166 pixels at 56, 81, the menu bar
# above it as tall as the window's layout makes it.
[ "$win_x,$((win_y + menu))" = "56,81" ] || fail "the area below the menu bar starts at $win_x,$((win_y + menu)), not 56,81"
[ "$((win_h - menu))" = 166 ] || fail "the area below the menu bar is $((win_h - menu)) pixels tall, not 166"
style=$(run_helper window_info style "Tessalo Ver.1.0") || fail "Windows does not know the main window"
[ "$style" = $'fixed\ntaskbar' ] || fail "the main window is \"${style//$'\n'/, }\", not a fixed window on the task bar"

echo "the version window"
open_version_window version
version=$(find_window "$about")
shot version
read -r vx vy vw vh < <(window_geometry "$version")
[ "$vw x $vh" = "338 x 144" ] || fail "the version window is $vw x $vh, not 338 x 144"
# A fixed dialog border; owned by the main window, so not on the task bar.
style=$(run_helper window_info style "$about") || fail "Windows does not know the version window"
[ "$style" = $'fixed\nno-taskbar\nowner Tessalo Ver.1.0' ] \
  || fail "the version window is \"${style//$'\n'/, }\", not a fixed window owned by the main window"
[ "$(dark_pixels version $((vx - cx)) $((vy - cy)) 150 50)" -gt 50 ] || fail "nothing drawn in the version window"
echo "ｼｽﾃﾑ情報 without the MSInfo location: the message"
focus "$version"
xdotool key alt+s
box=$(find_window Tessalo 10) || fail "no message for the missing system information"
focus "$box"
xdotool key Return
wait_window_gone Tessalo || fail "the message did not close on Enter"
window_shown "$about" || fail "the version window closed with the message"
focus "$version"
xdotool key Escape
wait_window_gone "$about" || fail "Esc did not close the version window"

echo "「Tessalo」ﾍﾙﾌﾟ: the help viewer on the document beside the program"
keys alt+h Return
viewer=$(find_window "$help_caption" 10) || fail "no help viewer"
[ "$(window_geometry "$viewer" | cut -d' ' -f3,4)" = "620 480" ] \
  || fail "the window captioned $help_caption is not the help viewer (the document was not found?)"
read -r hx hy _ < <(window_geometry "$viewer")
# Text on a light page: some dark pixels, far from all (an undrawn window is black).
for _ in $(seq 100); do
  shot help
  dark=$(dark_pixels help $((hx - cx + 20)) $((hy - cy + 60)) 400 300)
  ((dark > 500 && dark < 60000)) && break
  sleep 0.1
done
((dark > 500 && dark < 60000)) || fail "the help viewer shows no document"
focus "$viewer"
xdotool key Escape
wait_window_gone "$help_caption" || fail "Esc did not close the help viewer"
end_program

echo "終  了 with the preview open"
start_program
open_preview end-button
click_button cmdEnd
expect_exit "終  了 with the preview open"
expect_no_windows "終  了"

echo "Alt+F, X with the preview and the version window open"
start_program
open_preview menu
open_version_window menu
keys alt+f x
expect_exit "Tessaloの終了(&X)"
expect_no_windows "Tessaloの終了(&X)"

echo "the close box of the main window"
start_program
close_box 'Tessalo Ver.1.0'
expect_exit "the close box"
expect_no_windows "the close box"

echo "the close box with the version window open: the program runs until it is closed"
start_program
open_version_window close-with-version
close_box 'Tessalo Ver.1.0'
wait_window_gone "$main_caption" || fail "the close box left the main window"
kill -0 "$app" 2>/dev/null || fail "the program ended with the version window open"
close_box 'Tessaloのﾊﾞｰｼﾞｮﾝ情報'
expect_exit "closing the version window last"
expect_no_windows "closing both"
echo "PASS"
