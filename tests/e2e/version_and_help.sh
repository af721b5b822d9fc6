#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The help menu as a user reaches it. ﾊﾞｰｼﾞｮﾝ情報 opens the version window
# with its caption at its place, once however often it is asked for; Esc and
# Enter close it; its system-information button says when there is nothing
# to start, and starts the registered program when there is one. 「Tessalo」
# ﾍﾙﾌﾟ opens the help viewer on the document next to the program, at its
# contents, and Esc closes it.
set -euo pipefail
source "$(dirname "$0")/common.bash"

about='Tessaloのﾊﾞｰｼﾞｮﾝ情報'
help_caption='「Tessalo」ﾍﾙﾌﾟ'
start_display
# The machine's registry names no system-information program at first.
echo '{}' >"$home/machine.json"
export TESSALO_MACHINE_REGISTRY=$home/machine.json
start_program

echo "ﾍﾙﾌﾟ(&H) → ﾊﾞｰｼﾞｮﾝ情報 with the mouse"
click_menu mhelp last
version=$(find_window "$about") || fail "no window captioned $about"
[ "$(window_geometry "$version")" = "156 129 338 144" ] \
  || fail "the version window is at $(window_geometry "$version"), not 338 x 144 at 156, 129"
wait_painted "$version" version-window || fail "the version window was never painted"
shot version
# Its icon, title and texts are drawn: ink in the top half, left and right.
[ "$(dark_pixels version $((156 - cx)) $((129 - cy)) 150 50)" -gt 50 ] || fail "nothing drawn in the version window's top left"
[ "$(dark_pixels version $((306 - cx)) $((129 - cy)) 180 50)" -gt 50 ] || fail "nothing drawn in the version window's top right"

echo "asked for again while open: the same window, no second one"
keys alt+h Down Return
input_handled || fail "the main window does not answer after asking again"
[ "$(search_windows --onlyvisible --name "^$about\$" | wc -l)" -eq 1 ] || fail "a second version window opened"
[ "$(find_window "$about")" = "$version" ] || fail "another version window replaced the first"

echo "ｼｽﾃﾑ情報 with nothing registered"
focus "$version"
xdotool key alt+s
# A box without a title of its own shows the program's name.
expect_message Tessalo '現時点ではｼｽﾃﾑ情報を使用できません' no-sysinfo-message
window_shown "$about" || fail "the version window closed with the message"

echo "Esc closes the version window"
focus "$version"
xdotool key Escape
wait_window_gone "$about" || fail "Esc did not close the version window"

echo "「Tessalo」ﾍﾙﾌﾟ with the mouse"
click_menu mhelp first
viewer=$(find_window "$help_caption") || fail "no help viewer"
# A help viewer, not a message saying that the document is missing.
[ "$(window_geometry "$viewer" | cut -d' ' -f3,4)" = "620 480" ] \
  || fail "the window captioned $help_caption is not the help viewer (the document was not found?)"
read -r hx hy _ < <(window_geometry "$viewer")
# Painted (the same on two screenshots in a row) with the document's ink.
document_shown() {
  shot_painted "$viewer" help-contents \
    && [ "$(convert "$out/help-contents.png" -colorspace Gray -threshold 50% -format '%[fx:int(w*h*(1-mean))]' info:)" -gt 2000 ]
}
rm -f "$out/help-contents.png"
wait_until "$patience" document_shown || fail "the help viewer shows no document"

echo "the viewer opened at the contents: scrolled away and back with 目次(&C), it looks the same"
click_in "$viewer" 550 50 # beside the heading: no link there
xdotool key Next Next
wait_until "$patience" window_shot_differs "$viewer" help-scrolled-view help-contents \
  || fail "Page Down did not move the help document"
focus "$viewer"
xdotool key alt+c
wait_until "$patience" window_shot_is "$viewer" help-back-view help-contents \
  || fail "the viewer did not open at the contents"
focus "$viewer"
xdotool key Escape
wait_window_gone "$help_caption" || fail "Esc did not close the help viewer"
end_program

echo "ｼｽﾃﾑ情報 with a program registered: it starts, and Enter closes the window"
cat >"$home/sysinfo" <<EOF
#!/bin/sh
touch "$home/sysinfo-started"
EOF
chmod +x "$home/sysinfo"
printf '{ "SOFTWARE\\\\Microsoft\\\\Shared Tools\\\\MSINFO": { "PATH": "%s" } }\n' "$home/sysinfo" >"$home/machine.json"
start_program
keys alt+h Down Return
version=$(find_window "$about") || fail "no version window on the second run"
focus "$version"
xdotool key alt+s
wait_until "$patience" test -e "$home/sysinfo-started" || fail "the registered system-information program did not start"
window_shown Tessalo && fail "a message came up although the program started"
focus "$version"
xdotool key Return
wait_window_gone "$about" || fail "Enter did not close the version window"
end_program
echo "PASS"
