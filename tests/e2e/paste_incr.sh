#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Pasting a picture that comes in pieces (an INCR transfer), from owners that
# behave and owners that do not. A multi-megabyte PNG sent in pieces, by our
# own owner and by xclip, gives its tile. An owner that streams pieces for
# ever, and one that drips 16 bytes every 4 seconds, get the "could not read"
# message within 5 seconds of the click; one that lists the picture and never
# answers when asked for it gets the message that it does not answer. The
# tile stays as it was, the program never holds 300 MiB or more, and it
# answers afterwards.
set -euo pipefail
source "$(dirname "$0")/common.bash"
command -v xclip >/dev/null || fail "needs xclip"

title='クリップボードから貼り付けエラー'
unreadable='クリップボード上の画像を読み込めませんでした。画像が大きすぎるか、壊れています'
silent='クリップボード上の画像を読み込めませんでした。画像を持っているプログラムが応答しません'

start_display
# Noise keeps the PNG large (several MB); the top-left quarter is one colour,
# so the tile's top-left pixel shows which picture came in.
convert -size 1500x1000 xc: +noise Random -fill '#ff8000' -draw 'rectangle 0,0 749,499' PNG24:"$home/orange.png"
convert -size 1500x1000 xc: +noise Random -fill '#0080ff' -draw 'rectangle 0,0 749,499' PNG24:"$home/azure.png"
[ "$(stat -c %s "$home/orange.png")" -gt 3000000 ] || fail "the test picture is too small to need pieces"
owner=$(helper incr_clipboard_owner)
start_program

# The most memory the program has held so far, in MiB.
peak_mib() { awk '/^VmHWM:/ {print int($2 / 1024)}' "/proc/$app/status"; }
# A sanitizer's own bookkeeping (shadow memory, freed blocks held back) is
# not the program's: its memory is bounded only in a build without one.
max_peak=300
sanitized_build && max_peak=100000

# Owner | the tile's top-left then ("same": unchanged, with the message)
cases=(
  "normal|255,128,0"
  "xclip|0,128,255"
  "drip|same"
  "endless|same"
  "mute|same"
)
shot start
before=start
for row in "${cases[@]}"; do
  IFS='|' read -r kind after <<<"$row"
  echo "paste from the $kind owner"
  case $kind in
    xclip) offer image/png xclip -quiet -selection clipboard -t image/png -i "$home/azure.png" ;;
    *) offer image/png "$owner" "$kind" image/png "$home/orange.png" ;;
  esac
  crop_tile "$before" "$kind-before"
  start=$(date +%s%N)
  click_button CmdPaste
  if [ "$after" = same ]; then
    # Waits for the message itself, polling, so the time measured is its own.
    until window_shown "$title"; do
      [ $(($(date +%s%N) - start)) -lt $((patience * 1000000000)) ] || fail "no message for the $kind owner within $patience s"
      kill -0 "$app" 2>/dev/null || fail "the program died reading from the $kind owner"
      sleep 0.05
    done
    waited_ms=$((($(date +%s%N) - start) / 1000000))
    peak=$(peak_mib)
    echo "$kind owner: message after $waited_ms ms, peak memory $peak MiB"
    # A bar of behaviour, not of speed: the user gets the message within 5 s
    # of the click. These owners never finish, so a reader without a
    # deadline never gives it at all; the program allows them 3.5 s, which
    # leaves the rest for a loaded machine to handle the click and show the box.
    [ "$waited_ms" -lt 5000 ] || fail "the message for the $kind owner came after $waited_ms ms"
    [ "$peak" -lt "$max_peak" ] || fail "the program held $peak MiB reading from the $kind owner"
    message=$unreadable
    [ "$kind" = mute ] && message=$silent
    expect_message "$title" "$message" "$kind-message"
    # The tile repaints where the box was: polled until it is the one before.
    wait_for_tile_same "$kind-pasted" "$kind-before" || fail "the refused paste from the $kind owner changed the tile"
  else
    wait_for_tile_colour "$kind-pasted" "$after" \
      || fail "the picture from the $kind owner is not in the tile: $(pixel "$kind-pasted" 22 22)"
    [ "$(tile_size "$kind-pasted")" = 100x66 ] || fail "the $kind owner's picture gave a $(tile_size "$kind-pasted") tile"
    window_shown "$title" && { shot "$kind-unexpected"; fail "a message came up for the $kind owner"; }
  fi
  before=$kind-pasted
done

# The window answers after all that: the end button works.
end_program
echo "PASS"
