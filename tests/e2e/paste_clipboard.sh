#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Pasting from the real X11 clipboard: a PNG offered by another program is
# imported without a message; plain text gets its message box; and a
# clipboard owner that never answers costs one wait of about five seconds,
# after which the window answers again.
set -euo pipefail
source "$(dirname "$0")/common.bash"
command -v xclip >/dev/null || fail "needs xclip"
[ -x "$helpers/silent_clipboard_owner" ] || fail "needs the silent clipboard owner (third argument)"

title='クリップボードから貼り付けエラー'
start_display
convert -size 30x20 xc:'#ff0000' PNG24:"$home/red.png"
start_program

# Another program offers a PNG (xclip stays in the foreground: its id is known).
xclip -quiet -selection clipboard -t image/png -i "$home/red.png" 2>/dev/null &
background_pids+=($!)
sleep 0.5
click_button CmdPaste
wait_for_red_tile pasted-png || fail "the clipboard's PNG is not in the tile"
if xdotool search --onlyvisible --name "$title" >/dev/null 2>&1; then fail "a message came up for a PNG"; fi

# Plain text only: the text message, in a box with the paste command's title.
printf 'just words' | xclip -quiet -selection clipboard 2>/dev/null &
background_pids+=($!)
sleep 0.5
click_button CmdPaste
box=$(timeout 10 xdotool search --sync --onlyvisible --name "^$title\$" | head -1) || fail "no message box for text"
shot text-message
xdotool windowfocus --sync "$box"
xdotool key Return
for _ in $(seq 50); do xdotool search --onlyvisible --name "^$title\$" >/dev/null 2>&1 || break; sleep 0.1; done

# An owner that never answers: asking once for its formats costs about five
# seconds, then the "nothing" message comes up. Asking per format, or for
# the picture after the list failed, would take many times as long.
"$helpers/silent_clipboard_owner" >"$home/owner.out" &
background_pids+=($!)
for _ in $(seq 50); do grep -q ready "$home/owner.out" 2>/dev/null && break; sleep 0.1; done
grep -q ready "$home/owner.out" || fail "the silent owner did not take the clipboard"
start=$(date +%s)
click_button CmdPaste
box=$(timeout 30 xdotool search --sync --onlyvisible --name "^$title\$" | head -1) || fail "no message for a silent owner"
waited=$(($(date +%s) - start))
echo "message after ${waited} s with an owner that never answers"
[ "$waited" -le 15 ] || fail "the window was blocked for ${waited} s"
shot silent-owner-message
xdotool windowfocus --sync "$box"
xdotool key Return
for _ in $(seq 50); do xdotool search --onlyvisible --name "^$title\$" >/dev/null 2>&1 || break; sleep 0.1; done

# The window answers again: the end button works.
end_program
echo "PASS"
