#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Pasting from the real X11 clipboard, owned by other programs: a PNG is
# imported without a message; text alone and rich text alone get their
# messages and change nothing; text together with a picture gets the "not a
# bitmap" message and is then imported; a paint program's BMP and PNG are
# imported without one; a picture that cannot be read gets its message and
# changes nothing; and an owner that never answers costs one wait of
# under five seconds, then the message that it does not answer, after which
# the window answers again. Each message box is compared with one that says
# exactly the expected text.
set -euo pipefail
source "$(dirname "$0")/common.bash"
command -v xclip >/dev/null || fail "needs xclip"

title='クリップボードから貼り付けエラー'
text_only='クリップボード上にあるのはテキストだけです'
rich_only='クリップボード上にあるのはリッチ テキストだけです'
not_bitmap='クリップボード上にあるデータはビットマップではありません'
silent='クリップボード上の画像を読み込めませんでした。\n画像を持っているプログラムが応答しません'
silent=${silent//\\n/$'\n'}
# Broken into two lines after its first sentence (\n here).
unreadable='クリップボード上の画像を読み込めませんでした。\n画像が大きすぎるか、壊れています'

start_display
convert -size 30x20 xc:'#ff0000' PNG24:"$home/red.png"
convert -size 40x30 xc:'#0000ff' PNG24:"$home/blue.png"
convert -size 30x20 xc:'#00ff00' BMP3:"$home/green.bmp"
convert -size 30x20 xc:'#00ff00' PNG24:"$home/green.png"
printf 'a caption copied with its picture' >"$home/caption.txt"
printf '{\\rtf1 formatted words}' >"$home/words.rtf"
printf 'not a picture at all' >"$home/broken.png"
owner=$(helper clipboard_owner)
start_program

# What is on the clipboard | the message, if any | the tile's top-left then
# ("same": unchanged) | the tile's size then
cases=(
  "png||255,0,0|60x40"
  "text|$text_only|same|60x40"
  "rtf|$rich_only|same|60x40"
  "text+png|$not_bitmap|0,0,255|80x60"
  "bmp+png||0,255,0|60x40"
  "broken-png|$unreadable|same|60x40"
)
shot start
before=start
for offered_row in "${cases[@]}"; do
  IFS='|' read -r offered message after size <<<"$offered_row"
  message=${message//\\n/$'\n'}
  echo "paste: $offered${message:+, expecting \"$message\"}"
  case $offered in
    png) offer image/png xclip -quiet -selection clipboard -t image/png -i "$home/red.png" ;;
    text) offer UTF8_STRING xclip -quiet -selection clipboard -i "$home/caption.txt" ;;
    rtf) offer text/rtf xclip -quiet -selection clipboard -t text/rtf -i "$home/words.rtf" ;;
    text+png) offer image/png "$owner" UTF8_STRING "$home/caption.txt" text/plain "$home/caption.txt" \
      image/png "$home/blue.png" ;;
    bmp+png) offer image/bmp "$owner" image/bmp "$home/green.bmp" image/png "$home/green.png" ;;
    broken-png) offer image/png "$owner" image/png "$home/broken.png" ;;
  esac
  crop_tile "$before" "$offered-before"
  click_button CmdPaste
  if [ -n "$message" ]; then
    # The message comes first: while it is up, the size fields (which the
    # box leaves uncovered) still show the old tile's size.
    find_window "$title" >/dev/null || fail "no message box for $offered"
    shot "$offered-during-message"
    crop "$offered-during-message" 170 107 112 19 "$offered-during-message-fields"
    crop "$before" 170 107 112 19 "$offered-before-fields"
    same_image "$offered-during-message-fields" "$offered-before-fields" \
      || fail "$offered: the size fields changed before the message was closed"
    expect_message "$title" "$message" "$offered-message"
  else
    input_handled && ! window_shown "$title" || { shot "$offered-unexpected"; fail "a message came up for $offered"; }
  fi
  if [ "$after" = same ]; then
    input_handled || fail "the window does not answer after pasting $offered"
    wait_for_tile_same "$offered-pasted" "$offered-before" || fail "pasting $offered changed the tile"
  else
    wait_for_tile_colour "$offered-pasted" "$after" \
      || fail "the picture of $offered is not in the tile: $(pixel "$offered-pasted" 22 22)"
    [ "$(tile_size "$offered-pasted")" = "$size" ] || fail "the pasted picture gave a $(tile_size "$offered-pasted") tile, not $size"
  fi
  before=$offered-pasted
done

# An owner that never answers: the program gives up on it within five
# seconds of the click, then the message that it does not answer comes up
# (not that the clipboard is empty). Asking per
# format, or for the picture after the list failed, would take many times
# as long.
"$(helper silent_clipboard_owner)" >"$home/owner.out" &
background_pids+=($!)
wait_until "$patience" grep -q ready "$home/owner.out" || fail "the silent owner did not take the clipboard"
start=$(date +%s%N)
click_button CmdPaste
# Polled, so the time measured is the message's own.
until window_shown "$title"; do
  [ $(($(date +%s%N) - start)) -lt 30000000000 ] || fail "no message for a silent owner"
  sleep 0.05
done
waited_ms=$((($(date +%s%N) - start) / 1000000))
echo "message after $waited_ms ms with an owner that never answers"
[ "$waited_ms" -lt 5000 ] || fail "the window was blocked for $waited_ms ms"
expect_message "$title" "$silent" silent-owner-message

# The window answers again: the end button works.
end_program
echo "PASS"
