#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The ways out of the program, each on a fresh start: the end button with the
# preview open, the menu's Tessaloの終了(&X) by access keys with every window
# open, and the main window's close box (the WM_DELETE_WINDOW message a
# window manager sends) alone, with the preview open, and with the version
# window open, which keeps the program running until it is closed too; and
# the close box while a paste is still reading from an owner that sends its
# picture a few bytes at a time, which ends the program at once.
set -euo pipefail
source "$(dirname "$0")/common.bash"
command -v xclip >/dev/null || fail "needs xclip"

main_caption='Tessalo Ver\.1\.0'
preview_caption='タイル表示プレビュー'
about='Tessaloのﾊﾞｰｼﾞｮﾝ情報'
start_display
convert -size 30x20 xc:'#ff0000' PNG24:"$home/red.png"
close_box=$(helper close_window)

# A tile pasted from another program, mirrored, and shown in the preview.
open_preview() {
  offer image/png xclip -quiet -selection clipboard -t image/png -i "$home/red.png"
  click_button CmdPaste
  wait_for_tile_colour "$1-pasted" 255,0,0 || fail "$1: the pasted picture is not in the tile"
  crop_tile "$1-pasted" "$1-pasted-tile"
  click_button cmdKscope
  wait_for_tile_change "$1-kaleidoscope" "$1-pasted-tile" || fail "$1: the kaleidoscope changed nothing"
  click_button cmdWP
  find_window "$preview_caption" >/dev/null || fail "$1: no preview"
}
open_version_window() {
  keys alt+h Down Return
  find_window "$about" >/dev/null || fail "$1: no version window"
}
# Checks that no window of the program is left on the screen (the server
# drops them shortly after the program has ended).
expect_no_windows() {
  for caption in "$main_caption" "$preview_caption" "$about"; do
    wait_window_gone "$caption" || fail "$1 left the window $caption"
  done
}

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
shot menu-before
keys alt+f x
expect_exit "Tessaloの終了(&X)"
expect_no_windows "Tessaloの終了(&X)"

echo "the close box of the main window"
start_program
"$close_box" "$win" || fail "cannot send the close message"
expect_exit "the close box"

echo "the close box with the preview open: the preview goes with the main window"
start_program
open_preview close-box
"$close_box" "$win" || fail "cannot send the close message"
expect_exit "the close box with the preview open"
expect_no_windows "the close box"

echo "the close box with the version window open: the program runs on until it is closed"
start_program
open_preview close-with-version
open_version_window close-with-version
"$close_box" "$win" || fail "cannot send the close message"
wait_window_gone "$main_caption" || fail "the close box left the main window open"
wait_window_gone "$preview_caption" || fail "the preview stayed after the main window closed"
version=$(find_window "$about") || fail "the version window went with the main window"
# The program still answers after it handled the close: Tab twice moves the
# focus past the icon to the version window's other button, and the window
# shows it.
focus "$version"
wait_painted "$version" version-left || fail "the version window is not painted"
xdotool key Tab Tab
wait_until "$patience" window_shot_differs "$version" version-tabbed version-left \
  || fail "the version window does not answer after the main window closed"
kill -0 "$app" 2>/dev/null || fail "the program ended while its version window was open"
focus "$version"
xdotool key Escape
expect_exit "closing the last window"
expect_no_windows "closing the last window"

echo "the close box while a paste is still reading"
start_program
offer image/png "$(helper incr_clipboard_owner)" drip image/png "$home/red.png"
click_button CmdPaste
# The owner keeps the read going for the paste's whole time (3.5 s): the
# close comes during it, after the click, as the server delivers them.
closed_at=$(date +%s%N)
"$close_box" "$win" || fail "cannot send the close message"
expect_exit "the close box during a read"
echo "the program ended $((($(date +%s%N) - closed_at) / 1000000)) ms after the close"
expect_no_windows "the close box during a read"
echo "PASS"
