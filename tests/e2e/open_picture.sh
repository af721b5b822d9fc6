#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real program on a private X server: its window found by caption, its
# client area where the window's layout puts it, the Japanese captions drawn
# with real glyphs, a picture opened by typing its path into the real file
# dialog and shown in the tile, and the end button ending the program.
# Screenshots and logs stay in the output folder (the second argument).
set -euo pipefail
binary=$(realpath "$1")
out=${2:-$PWD/open_picture}
mkdir -p "$out"
rm -f "$out"/*.png "$out"/*.log
for tool in Xvfb xdotool xwininfo convert compare; do
  command -v $tool >/dev/null || { echo "needs $tool"; exit 1; }
done

fail() { echo "FAIL: $*" >&2; exit 1; }

# A private display, numbered by the server itself: no clash with other tests.
home=$(mktemp -d)
display_file=$home/display
Xvfb -displayfd 3 -screen 0 1280x1024x24 -noreset -nolisten tcp 3>"$display_file" 2>"$out/xvfb.log" &
xvfb=$!
app=
cleanup() {
  [ -n "$app" ] && kill "$app" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$home"
}
trap cleanup EXIT
for _ in $(seq 100); do [ -s "$display_file" ] && break; sleep 0.05; done
[ -s "$display_file" ] || fail "Xvfb did not start"
export DISPLAY=:$(cat "$display_file")
export QT_QPA_PLATFORM=xcb HOME=$home XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data \
  XDG_CACHE_HOME=$home/cache XDG_RUNTIME_DIR=$home/run
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset WAYLAND_DISPLAY QT_QPA_PLATFORMTHEME DBUS_SESSION_BUS_ADDRESS

# The picture: 40 x 20, red on the left, blue on the right; small enough to
# be laid unscaled into the tile's top-left quarter.
picture=$home/fixture.bmp
convert -size 20x20 xc:'#ff0000' -size 20x20 xc:'#0000ff' +append BMP3:"$picture"

shot() { import -window root "$out/$1.png"; }
# "r,g,b" of the screen pixel at client x, y of the main window.
pixel() {
  convert "$out/$1.png" -format "%[fx:int(255*p{$((cx + $2)),$((cy + $3))}.r+0.5)],%[fx:int(255*p{$((cx + $2)),$((cy + $3))}.g+0.5)],%[fx:int(255*p{$((cx + $2)),$((cy + $3))}.b+0.5)]" info:
}
# Dark pixels in a client rectangle (x y w h) of a screenshot.
dark_pixels() {
  convert "$out/$1.png" -crop "$4x$5+$((cx + $2))+$((cy + $3))" +repage -colorspace Gray -threshold 50% \
    -format '%[fx:int(w*h*(1-mean)+0.5)]' info:
}
crop() { convert "$out/$1.png" -crop "$4x$5+$((cx + $2))+$((cy + $3))" +repage "$out/$6.png"; }

cd "$home"
"$binary" >"$out/tessalo.log" 2>&1 &
app=$!

win=$(timeout 20 xdotool search --sync --onlyvisible --name '^Tessalo Ver\.1\.0$' | head -1) \
  || fail "no window captioned Tessalo Ver.1.0"
geometry=$(xwininfo -id "$win")
x=$(awk '/Absolute upper-left X/ {print $NF}' <<<"$geometry")
y=$(awk '/Absolute upper-left Y/ {print $NF}' <<<"$geometry")
w=$(awk '/Width:/ {print $NF}' <<<"$geometry")
h=$(awk '/Height:/ {print $NF}' <<<"$geometry")
menu=$((h - 166))
echo "window $win at $x,$y, $w x $h (menu bar $menu)"
# The client area is 374 x 166 at 56, 81; the menu bar sits above it.
[ "$x" -eq 56 ] || fail "left edge at $x, not 56"
[ "$w" -eq 374 ] || fail "width $w, not 374"
[ "$menu" -gt 0 ] || fail "no menu bar above the client area (height $h)"
[ $((y + menu)) -eq 81 ] || fail "client area's top at $((y + menu)), not 81"
cx=56
cy=81

sleep 1
shot start
# Captions: the button texts are drawn (dark pixels inside the buttons) with
# real glyphs: two different four-character captions do not render alike, as
# the boxes of a missing font would.
crop start 131 13 69 19 caption-cmdLoad
crop start 131 43 69 19 caption-CmdPaste
load_ink=$(dark_pixels start 131 13 69 19)
paste_ink=$(dark_pixels start 131 43 69 19)
differ=$(compare -metric AE "$out/caption-cmdLoad.png" "$out/caption-CmdPaste.png" null: 2>&1 || true)
echo "caption ink: 画像読込 $load_ink, 貼り付け $paste_ink; pixels that differ: $differ"
[ "$load_ink" -gt 30 ] && [ "$paste_ink" -gt 30 ] || fail "button captions are not drawn"
[ "${differ%% *}" -gt 30 ] 2>/dev/null || fail "the two captions render alike (no Japanese font?)"
[ "$(dark_pixels start 72 140 280 12)" -eq 0 ] || fail "the file-name label is not empty at start"

# Open the picture through the real dialog.
xdotool mousemove --window "$win" 165 $((menu + 22)) click 1
dialog=$(timeout 20 xdotool search --sync --onlyvisible --name '^Open$' | head -1) || { shot no-dialog; fail "no open dialog"; }
xdotool windowfocus --sync "$dialog"
sleep 0.5
xdotool type --delay 10 "$picture"
xdotool key Return
for _ in $(seq 100); do
  xdotool search --onlyvisible --name '^Open$' >/dev/null 2>&1 || break
  sleep 0.1
done

# The picture lies unscaled in the tile's top-left quarter, inside picMain's
# 2-pixel border at 10, 10: red from x = 12, blue from x = 32; the rest of
# the 80 x 40 tile is background.
imported=
for i in $(seq 50); do
  shot opened
  if [ "$(pixel opened 22 22)" = "255,0,0" ] && [ "$(pixel opened 42 22)" = "0,0,255" ]; then
    imported=yes
    break
  fi
  sleep 0.2
done
[ -n "$imported" ] || fail "the picture is not in the tile: $(pixel opened 22 22) / $(pixel opened 42 22)"
background=$(pixel opened 72 22)
[ "$background" != "255,0,0" ] && [ "$background" != "0,0,255" ] || fail "the tile's other quarters are not background"
[ "$(dark_pixels opened 72 140 280 12)" -gt 20 ] || fail "the file-name label does not show the path"

# The end button ends the program.
xdotool mousemove --window "$win" 325 $((menu + 84)) click 1
for _ in $(seq 50); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$app" 2>/dev/null; then fail "the program did not end after 終  了"; fi
wait "$app" || fail "the program ended with status $?"
app=
echo "PASS"
