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
dialog=$(find_window "$open_title") || fail "no open dialog titled $open_title"
sleep 0.3
shot_window "$dialog" open-dialog
answer_file_dialog "$open_title" "$picture"
wait_for_tile_size opened 80x20 || fail "the picture gave a $(tile_size opened) tile"
click_button cmdKscope

echo "the save dialog: $save_title, and the question before the picture is replaced"
click_button cmdSave
dialog=$(find_window "$save_title") || fail "no save dialog titled $save_title"
focus "$dialog"
sleep 0.3
xdotool type --delay 10 "$picture"
xdotool key Return
# The question is a box of its own with the dialog's title.
question=
for _ in $(seq 50); do
  question=$(xdotool search --onlyvisible --name "^$save_title\$" 2>/dev/null | grep -vx "$dialog" | head -1) || true
  [ -n "$question" ] && break
  sleep 0.1
done
[ -n "$question" ] || fail "no question before the picture is replaced"
xdotool mousemove 1279 1023
focus "$question"
sleep 0.3
shot_window "$question" question

program=$(helper message_box_sample)
"$program" --replace-question "$save_title" $'tile.bmp は既に存在します。\n置き換えますか?' >"$out/question-sample.log" 2>&1 &
sample_pid=$!
background_pids+=("$sample_pid")
sample=
for _ in $(seq 100); do
  sample=$(xdotool search --onlyvisible --name "^$save_title\$" 2>/dev/null | grep -vx -e "$dialog" -e "$question" | head -1) || true
  [ -n "$sample" ] && break
  sleep 0.1
done
[ -n "$sample" ] || fail "the sample question did not come up"
focus "$sample"
sleep 0.3
shot_window "$sample" question-expected
kill "$sample_pid" 2>/dev/null || true
same_image question question-expected || fail "the question is not the Japanese one (see question.png, question-expected.png)"

# No: back in the save dialog, which Esc cancels. Nothing was written.
focus "$question"
xdotool key Escape
for _ in $(seq 50); do xdotool search --onlyvisible --name "^$save_title\$" 2>/dev/null | grep -qx "$question" || break; sleep 0.1; done
focus "$dialog"
xdotool key Escape
wait_window_gone "$save_title" || fail "Esc did not cancel the save dialog"
[ "$(md5sum <"$picture")" = "$picture_sum" ] || fail "the picture was replaced after the answer no"

end_program
echo "PASS"
