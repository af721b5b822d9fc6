#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The wallpaper as the user sees it on one real desktop shell:
#   check-desktop.sh DESKTOP SCALE TESSALO OUTPUT-FOLDER HELPER-FOLDER
# logs in to the desktop (session.bash), and drives the real program as a
# user does: a 50 x 50 picture with a different square in each corner opened
# through 画像読込, 万華鏡効果, タイル表示, 壁紙に指定; then the tile at
# 30 x 30 through サイズ変更, タイル表示, 壁紙に指定. After each, the screen
# outside the panels, the desktop's icons and the program's windows must be
# the tile repeated 1:1 from the screen's top-left corner, pixel for pixel.
# Then the user logs out and in again (on the bare X root, where nothing
# restores a wallpaper at login, the program ends instead) and the screen must
# still show it. Each check adds a line "name|PASS or FAIL|what was seen" to
# results.txt in the output folder; a desktop that does not start is a
# failure, with its log.
set -euo pipefail
desktop=$1 scale=$2
shift 2
here=$(dirname "$(realpath "$0")")
source "$here/../e2e/common.bash"
session=$home
source "$here/session.bash"
results=$out/results.txt
rm -f "$out"/*.txt "$out"/*.check
: >"$results"
screen_check=$(helper screen_check)
check=starting

record() { printf '%s|%s|%s\n' "$1" "$2" "$3" >>"$results"; }
shot() {
  if [ "$desktop" = sway ]; then grim "$out/$1.png"; else import -window root "$out/$1.png"; fi
}
# The working tile is read from the main window as the program drew it, laid
# over the screen at its place: GNOME Shell on Xvfb at times goes on showing
# a window's earlier picture for seconds after the program has redrawn it
# (about one login in eight after the file dialog closes, while the window's
# own pixels held the new tile). The wallpaper is read from the screen alone;
# so is sway's, whose windows are Wayland's.
program_shot() {
  shot "$1" || return 1
  [ "$desktop" = sway ] && return 0
  import -window "$win" "$out/$1-window.png" 2>/dev/null \
    && convert "$out/$1.png" "$out/$1-window.png" -geometry "+$win_x+$win_y" -composite "$out/$1.png"
}
program_shot_and() { program_shot "$1" && "${@:2}"; }
wait_for_tile_size() { wait_until "$patience" program_shot_and "$1" tile_is "$1" "$2"; }
wait_for_tile_change() { wait_until "$patience" program_shot_and "$1" tile_differs "$1" "$2"; }
# A failure that ends the run: recorded for the check under way, with the
# screen as it was.
fail() {
  echo "FAIL: $*" >&2
  shot at-failure 2>/dev/null || true
  record "$check" FAIL "$*"
  exit 1
}
end_session() {
  login_stop 2>/dev/null || true
  echo "$SECONDS" >"$out/seconds"
  cleanup
}
trap end_session EXIT
# A click waits until the pointer over window $1 reaches that window: a
# compositing shell takes every click on the screen itself for a while as it
# starts (its whole stage then lies over the windows), and the click is lost.
window_under_pointer() { xdotool getmouselocation --shell | sed -n 's/^WINDOW=//p'; }
# True when the pointer is over window $1 or the frame a window manager put
# it in.
pointer_reaches() {
  local under id=$1 root
  under=$(window_under_pointer)
  root=$(xwininfo -root | sed -n 's/^xwininfo: Window id: \(0x[0-9a-f]*\).*/\1/p')
  while [ -n "$id" ] && [ "$((id))" != 0 ] && [ "$((id))" != "$((root))" ]; do
    [ "$((id))" = "$((under))" ] && return 0
    id=$(xwininfo -id "$id" -tree 2>/dev/null | sed -n 's/^ *Parent window id: \(0x[0-9a-f]*\).*/\1/p')
  done
  return 1
}
click_in() {
  xdotool mousemove --window "$1" "$2" "$3"
  if ! pointer_reaches "$1"; then
    echo "$(date +%T.%N): at $2,$3 of window $1 the pointer reached window $(window_under_pointer)" >>"$out/pointer.log"
    wait_until "$patience" pointer_reaches "$1" \
      || fail "the pointer over window $1 reaches window $(window_under_pointer) instead"
  fi
  xdotool click 1
}
# The window manager, where there is one, gives the focus.
focus() { timeout 10 xdotool windowactivate --sync "$1" 2>/dev/null || xdotool windowfocus "$1"; }
# Types path $2 into the file dialog captioned $1 and presses Enter once the
# dialog shows what was typed (its completer settled).
type_into_file_dialog() {
  dialog=$(find_window "$1") || fail "no file dialog captioned $1"
  wait_painted "$dialog" file-dialog || fail "the dialog $1 was never painted"
  focus "$dialog"
  xdotool type --delay 10 "$2"
  wait_painted "$dialog" file-dialog-typed || fail "the dialog $1 did not settle"
  xdotool key Return
}

# What is not compared: the desktop's panels and icons as each shows them
# in a fresh home ("x,y,w,h").
W=$screen_width H=$screen_height
case $desktop in
  # The top bar, and the notices GNOME shows below it at the start.
  gnome) panels=("0,0,$W,$((128 * scale))") ;;
  plasma) panels=("0,$((H - 80)),$W,80") ;;
  # The panel, and its notices at the top right.
  cinnamon) panels=("0,$((H - 80)),$W,80" "$((W - 480)),0,480,240") ;;
  xfce | mate | lxqt | lxde) panels=("0,0,160,$H") ;;
  sway) panels=("0,0,$W,40") ;;
  x11) panels=() ;;
esac
# The program's windows with their frames and shadows.
window_margin=$((96 * scale))
program_windows() {
  local id x y w h extents
  if [ "$desktop" = sway ]; then
    [ -n "$app" ] || return 0
    swaymsg -t get_tree | jq -r --argjson pid "$app" \
      '.. | objects | select(.pid? == $pid) | "\(.rect.x) \(.rect.y) \(.rect.width) \(.rect.height) 0 0 \(.deco_rect.height) 0"' \
      2>/dev/null
    return 0
  fi
  [ -n "$app" ] || return 0
  for id in $(xdotool search --onlyvisible --pid "$app" 2>/dev/null); do
    read -r x y w h < <(window_geometry "$id")
    # Left, right, top, bottom, where a window manager frames it.
    extents=$(xprop -id "$id" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= *\([0-9, ]*\)$/\1/p' | tr -d ,)
    echo "$x $y $w $h ${extents:-0 0 0 0}"
  done
}
excluded() {
  local x y w h left right top bottom m=$window_margin
  ((${#panels[@]} == 0)) || printf -- '--exclude=%s\n' "${panels[@]}"
  while read -r x y w h left right top bottom; do
    [ -n "$x" ] || continue
    printf -- '--exclude=%s,%s,%s,%s\n' $((x - left - m)) $((y - top - m)) \
      $((w + left + right + 2 * m)) $((h + top + bottom + 2 * m))
  done < <(program_windows)
}
screen_shows() {
  local name=$1 tile=$2
  shot "$name" || return 1
  mapfile -t exclusions < <(excluded)
  "$screen_check" "${exclusions[@]}" "$out/$name.png" "$out/$tile.png" >"$out/$name.check" 2>&1
}
# Polls the screen (a screenshot at most twice a second: the shells draw
# on the same cores) until it shows tile $3 (an image in the output folder),
# and records check $2; its screenshots are named $1.
check_screen() {
  local name=$1 label=$2 tile=$3 exclusions=()
  check=$label
  local end=$((SECONDS + patience))
  until screen_shows "$name" "$tile"; do
    if [ "$SECONDS" -ge "$end" ]; then
      mapfile -t exclusions < <(excluded)
      "$screen_check" --explain --expected "$out/$name-expected.png" "${exclusions[@]}" \
        "$out/$name.png" "$out/$tile.png" >"$out/$name.check" 2>&1 || true
      record "$label" FAIL "$(head -n 1 "$out/$name.check")"
      return 0
    fi
    sleep 0.5
  done
  record "$label" PASS "$(head -n 1 "$out/$name.check")"
  rm -f "$out/$name.png"
}

start_or_fail() {
  check=$1
  login_start && return 0
  # What the desktop said, for the report.
  local log
  for log in "$out"/*-"$login".log; do
    [ -s "$log" ] && { echo "--- $log"; tail -n 20 "$log"; }
  done >"$out/start-failure.txt"
  fail "the desktop did not start: $start_failure (see start-failure.txt and the logs)"
}

# The user's sway configuration: the system's, as sway's documentation has a
# user copy it, on an output the size of the other desktops' screens; without
# Xwayland, which would take an X display of the machine's.
if [ "$desktop" = sway ]; then
  sway_config=$config_home/sway/config
  mkdir -p "$config_home/sway"
  { cat /etc/sway/config; echo "xwayland disable"; echo "output * mode ${W}x${H}"; } >"$sway_config"
fi

# The picture: 50 x 50, grey, with a 20 x 20 square of its own colour in each
# corner. Fitted into 50 pixels it stays as it is; the kaleidoscope makes it
# the top-left quarter of a 100 x 100 tile. No origin, mirror image or
# stretch of the tiling looks like the tiling from (0,0).
picture=$session/home/corners.png
mkdir -p "$session/home"
convert -size 50x50 xc:'#808080' \
  -fill '#ff0000' -draw 'rectangle 0,0 19,19' -fill '#00c000' -draw 'rectangle 30,0 49,19' \
  -fill '#0000ff' -draw 'rectangle 0,30 19,49' -fill '#ffd000' -draw 'rectangle 30,30 49,49' \
  "$picture"
convert "$picture" \( +clone -flop \) +append \( +clone -flip \) -append "$out/kaleidoscope-expected.png"
wallpaper=$session/home/.local/share/Tessalo/万華鏡.bmp

start_or_fail "logging in"

# The wallpaper file, read by netpbm's decoder as tile $1, must be $2 x $2
# and seamless.
read_tile() {
  read_bmp "$wallpaper" "$1"
  [ "$(identify -format %wx%h "$out/$1.png")" = "$2x$2" ] \
    || fail "the wallpaper file is $(identify -format %wx%h "$out/$1.png"), not $2x$2"
  mirror_symmetric "$1" || fail "the wallpaper file is not mirror-symmetric"
}

if [ "$desktop" != sway ]; then
  check="100x100"
  start_program
  click_button cmdLoad
  answer_file_dialog Open "$picture"
  wait_for_tile_size opened 100x100 || fail "the picture gave a tile of $(tile_size opened), not 100x100"
  crop_tile opened opened-tile
  click_button cmdKscope
  wait_for_tile_change kaleidoscope opened-tile || fail "万華鏡効果 changed nothing"
  click_button cmdWP
  preview=$(find_window 'タイル表示プレビュー') || fail "タイル表示 showed no preview"
  click_in "$preview" 324 152
  wait_until "$patience" test -s "$wallpaper" || fail "壁紙に指定 wrote no wallpaper file"
  read_tile tile-100 100
  same_image tile-100 kaleidoscope-expected || fail "the wallpaper file is not the picture's kaleidoscope tile"
  check_screen shown-100 "100x100" tile-100

  check="30x30"
  type_into_field Text1 30
  type_into_field Text2 30
  click_button CmdSize
  wait_for_tile_size sized-30 30x30 || fail "サイズ変更 to 30 x 30 gave a tile of $(tile_size sized-30)"
  written=$(md5sum <"$wallpaper")
  click_button cmdWP
  click_in "$preview" 324 152
  wait_until "$patience" file_changed "$wallpaper" "$written" || fail "壁紙に指定 did not write the 30 x 30 tile"
  read_tile tile-30 30
  check_screen shown-30 "30x30" tile-30
  end_program
else
  # Keys through the compositor's virtual keyboard; each new keyboard's
  # keymap reaches the program only a moment after it connects.
  keys() { wtype -s 800 "$@"; }
  # What jq's expression $2 makes of the program's window captioned $1 in
  # sway's tree; false when there is no such window.
  sway_node() {
    swaymsg -t get_tree | jq -r --argjson pid "$app" --arg name "$1" \
      "first(.. | objects | select(.pid? == \$pid and .name? == \$name)) | $2" 2>/dev/null | grep .
  }
  # "x y width height" of the window's content, without sway's title bar and border.
  sway_window() {
    sway_node "$1" '"\(.rect.x + .window_rect.x) \(.rect.y + .window_rect.y) \(.window_rect.width) \(.window_rect.height)"'
  }
  focused_window() {
    [ "$(swaymsg -t get_tree | jq -r 'first(.. | objects | select(.focused? == true)) | .name')" = "$1" ]
  }
  # Waits for window $1 of the program to have the keyboard.
  wait_focused() { wait_until "$patience" focused_window "$1"; }
  # Gives the program's window captioned $1 the keyboard, as a click on it does.
  focus_window() {
    swaymsg "[con_id=$(sway_node "$1" .id)] focus" >/dev/null
    wait_focused "$1"
  }

  check="100x100"
  (cd "$home" && exec "$binary") >>"$out/tessalo.log" 2>&1 &
  app=$!
  wait_until "$patience" sway_window 'Tessalo Ver.1.0' >/dev/null || fail "no window captioned Tessalo Ver.1.0"
  read -r cx cy win_w win_h < <(sway_window 'Tessalo Ver.1.0')
  menu=$((win_h - 166))
  cy=$((cy + menu))
  wait_for_shot started first_caption_drawn || fail "the main window was never painted"
  wait_focused 'Tessalo Ver.1.0' || fail "the main window did not get the keyboard"
  keys -M alt f -m alt o
  wait_until "$patience" sway_window Open >/dev/null || fail "画像読込 showed no file dialog"
  wait_focused Open || fail "the file dialog did not get the keyboard"
  keys "$picture" -k Return
  wait_for_tile_size opened 100x100 || fail "the picture gave a tile of $(tile_size opened), not 100x100"
  crop_tile opened opened-tile
  keys -M alt e -m alt k
  wait_for_tile_change kaleidoscope opened-tile || fail "万華鏡効果 changed nothing"
  keys -M alt v -m alt t
  wait_until "$patience" sway_window 'タイル表示プレビュー' >/dev/null || fail "タイル表示 showed no preview"
  wait_focused 'タイル表示プレビュー' || fail "the preview did not get the keyboard"
  # From the close button to 壁紙に指定, which the space bar presses.
  keys -k Tab -k space
  wait_until "$patience" test -s "$wallpaper" || fail "壁紙に指定 wrote no wallpaper file"
  read_tile tile-100 100
  same_image tile-100 kaleidoscope-expected || fail "the wallpaper file is not the picture's kaleidoscope tile"
  check_screen shown-100 "100x100" tile-100

  check="30x30"
  # The preview closed as its window's close button closes it: the next
  # タイル表示 opens it afresh, the close button focused.
  swaymsg "[con_id=$(sway_node タイル表示プレビュー .id)] kill" >/dev/null
  wait_until "$patience" eval '! sway_window タイル表示プレビュー >/dev/null' || fail "the preview did not close"
  focus_window 'Tessalo Ver.1.0' || fail "the main window did not get the keyboard"
  # サイズ変更's menu: its third entry is 30 x 30.
  keys -M alt e -m alt s -k Down -k Down -k Return
  wait_for_tile_size sized-30 30x30 || fail "サイズ変更 to 30 x 30 gave a tile of $(tile_size sized-30)"
  written=$(md5sum <"$wallpaper")
  keys -M alt v -m alt t
  wait_until "$patience" sway_window 'タイル表示プレビュー' >/dev/null || fail "タイル表示 showed no preview"
  wait_focused 'タイル表示プレビュー' || fail "the preview did not get the keyboard"
  keys -k Tab -k space
  wait_until "$patience" file_changed "$wallpaper" "$written" || fail "壁紙に指定 did not write the 30 x 30 tile"
  read_tile tile-30 30
  check_screen shown-30 "30x30" tile-30
  check="30x30, the config"
  includes=$(grep -c '^include .*tessalo-wallpaper\.conf"$' "$sway_config" || true)
  [ "$includes" = 1 ] || fail "the sway config includes the wallpaper $includes times, not once"
  focus_window 'Tessalo Ver.1.0' || fail "the main window did not get the keyboard"
  keys -M alt f -m alt x
  expect_exit "Tessaloの終了"
fi

if [ "$desktop" = x11 ]; then
  # Nothing logs in to a bare X server: the root keeps the picture that the
  # program left when it ended.
  check_screen ended-30 "30x30, the program ended" tile-30
else
  login_stop
  start_or_fail "logging in again"
  check_screen relogin-30 "30x30, logged in again" tile-30
fi
