#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# On a Japanese desktop (LANG=ja_JP.UTF-8) Qt's own dialogs speak Japanese:
# the open dialog is titled 開く, the save dialog 名前を付けて保存, and the
# question before a file is replaced says so in Japanese with Japanese
# buttons, as a box showing exactly that text looks, pixel for pixel.
set -euo pipefail
source "$(dirname "$0")/common.bash"

start_display
# The locale, made for this test when the system has none.
if ! locale -a 2>/dev/null | grep -qix 'ja_JP\.utf-\?8'; then
  command -v localedef >/dev/null || fail "needs localedef"
  mkdir -p "$home/locale"
  localedef -i ja_JP -f UTF-8 "$home/locale/ja_JP.UTF-8" >"$out/localedef.log" 2>&1 \
    || fail "localedef could not make ja_JP.UTF-8 (see $out/localedef.log)"
  export LOCPATH=$home/locale
fi
export LANG=ja_JP.UTF-8

open_title='開く'
save_title='名前を付けて保存'
picture=$home/tile.bmp
convert -size 20x10 xc:'#ff0000' xc:'#00ff00' +append BMP3:"$picture"
picture_sum=$(md5sum <"$picture")
start_program

echo "the open dialog: $open_title"
click_button cmdLoad
answer_file_dialog "$open_title" "$picture"
wait_for_tile_size opened 80x20 || fail "the picture gave a $(tile_size opened) tile"
click_button cmdKscope

echo "the save dialog: $save_title, and the question before the picture is replaced"
click_button cmdSave
type_into_file_dialog "$save_title" "$picture" save-dialog
# The question is a box of its own with the dialog's title.
question=$(wait_until "$patience" other_window "$save_title" "$dialog") \
  || fail "no question before the picture is replaced"
xdotool mousemove 1279 1023
focus "$question"
wait_painted "$question" question || fail "the question was never painted"

program=$(helper message_box_sample)
"$program" --replace-question "$save_title" $'tile.bmp は既に存在します。\n置き換えますか?' >"$out/question-sample.log" 2>&1 &
sample_pid=$!
background_pids+=("$sample_pid")
sample=$(wait_until "$patience" other_window "$save_title" "$dialog" "$question") \
  || fail "the sample question did not come up"
focus "$sample"
# The sample is screenshotted until it matches: one still settling is never
# taken for a different question, and a different one fails at the limit.
matched=0
wait_until "$patience" window_shot_is "$sample" question-expected question || matched=$?
kill "$sample_pid" 2>/dev/null || true
[ "$matched" = 0 ] || fail "the question is not the Japanese one (see question.png, question-expected.png)"
wait_window_gone_id() { wait_until "$patience" window_id_gone "$save_title" "$1"; }
wait_window_gone_id "$sample" || fail "the sample question stayed"

# No: back in the save dialog, which Esc cancels. Nothing was written.
focus "$question"
xdotool key Escape
wait_window_gone_id "$question" || fail "Esc did not close the question"
focus "$dialog"
xdotool key Escape
wait_window_gone "$save_title" || fail "Esc did not cancel the save dialog"
[ "$(md5sum <"$picture")" = "$picture_sum" ] || fail "the picture was replaced after the answer no"

end_program
echo "PASS"
