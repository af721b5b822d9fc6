# SPDX-License-Identifier: GPL-3.0-or-later
# Shared by the scripts here: a private X server, the program on it, its
# windows found by caption, clicks and keys as a person gives them, and
# screenshots read pixel by pixel. Source it after `set -euo pipefail` with
# $1 the tessalo binary, $2 the output folder and $3 the helper folder.
binary=$(realpath "$1")
out=$(realpath -m "${2:-$PWD/$(basename "$0" .sh)}")
helpers=${3:-}
# The output folder holds this test's screenshots and logs only: the last
# run's are cleared, and a folder that holds other files is left alone.
if [ -d "$out" ] && [ ! -e "$out/.e2e-output" ] && [ -n "$(ls -A "$out")" ]; then
  echo "the output folder $out holds other files: choose an empty or new one"
  exit 1
fi
mkdir -p "$out"
touch "$out/.e2e-output"
rm -f "$out"/*.png "$out"/*.log
for tool in Xvfb xdotool xwininfo convert compare import identify bmptopnm; do
  command -v $tool >/dev/null || { echo "needs $tool"; exit 1; }
done

# shellcheck source=../x-session.bash
source "$(dirname "${BASH_SOURCE[0]}")/../x-session.bash"

home=$(mktemp -d)
xvfb=

# Nothing here waits for a fixed time: every wait is for what comes next (a
# window, its painting, a file, the tile on the screen), polled up to a limit
# that a loaded machine stays far below. The limit only ends a failing test.
patience=${TESSALO_E2E_PATIENCE:-30}
# Runs "$@" until it succeeds, for up to $1 seconds; fails if it never does.
# (The helpers that run a command keep their own variables out of its way:
# bash lets a called function see the caller's locals.)
wait_until() {
  local _until_end=$((SECONDS + $1))
  shift
  until "$@"; do
    [ "$SECONDS" -lt "$_until_end" ] || return 1
    sleep 0.05
  done
}
app=
background_pids=()
# Whether the program is built with AddressSanitizer, whose own bookkeeping
# (shadow memory, freed blocks held back) is no measure of the program's
# memory. Matched on ldd's whole output: in `ldd | grep -q` under pipefail,
# grep ending at the first match can fail the pipe and hide the answer.
sanitized_build() { [[ $(ldd "$binary" 2>/dev/null) == *libasan* ]]; }

# Ends the test as failed: a last screenshot, and where to find them all.
fail() {
  echo "FAIL: $*" >&2
  [ -n "$xvfb" ] && import -window root "$out/at-failure.png" 2>/dev/null || true
  echo "screenshots and logs: $out" >&2
  exit 1
}

cleanup() {
  [ -n "$app" ] && kill "$app" 2>/dev/null || true
  for pid in "${background_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$home"
}
trap cleanup EXIT

# The path of a helper program built beside the scripts.
helper() {
  [ -x "$helpers/$1" ] || fail "needs the helper $1 (third argument: the helper folder)"
  echo "$helpers/$1"
}

# A private display, numbered by the server itself: no clash with other
# tests running at the same time. No window manager: windows sit where placed.
# The session is a bare X11 one in a home of its own: the program keeps its
# files in ~/.local/share and ~/.config as for any user.
start_display() {
  local status=0
  # Nothing of the desktop this runs from reaches the program.
  unset_session_variables XDG_DATA_HOME
  start_private_xvfb "$home/display" "$out/xvfb.log" "$patience" -screen 0 1280x1024x24 || status=$?
  xvfb=$xvfb_pid
  ((status == 0)) || fail "Xvfb did not start"
  export QT_QPA_PLATFORM=xcb HOME=$home XDG_CONFIG_HOME=$home/config XDG_CACHE_HOME=$home/cache \
    XDG_RUNTIME_DIR=$home/run
  mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
  # Qt's own dialogs follow the locale: English unless a test asks for another.
  export LANG=C.UTF-8
  unset LC_ALL LC_MESSAGES LANGUAGE
}

# The ids of the windows `xdotool search "$@"` finds, one a line; false when
# none matches. Debian 12's xdotool stops at an X error when any window goes
# away while it looks (wine makes and drops windows of its own as a program
# starts): that search is made again.
search_windows() {
  local _errors _ids _attempt
  _errors=$(mktemp)
  for _attempt in 1 2 3 4 5 6 7 8 9 10; do
    if _ids=$(xdotool search "$@" 2>"$_errors"); then
      rm -f "$_errors"
      printf '%s\n' "$_ids"
      return 0
    fi
    grep -q '^X Error' "$_errors" || break
    echo "xdotool search $*: stopped at an X error, searching again" >>"$out/xdotool.log"
  done
  rm -f "$_errors"
  return 1
}
# The id of the visible window captioned exactly $1, waiting up to $2 seconds
# (default: the patience) for it to appear.
find_window() {
  local _end=$((SECONDS + ${2:-$patience})) _ids
  until _ids=$(search_windows --onlyvisible --name "^$1\$"); do
    [ "$SECONDS" -lt "$_end" ] || return 1
    sleep 0.05
  done
  echo "${_ids%%$'\n'*}"
}
# The id of a visible window captioned exactly $1 that is none of the ids
# after it (a second window with the same caption).
other_window() {
  local title=$1 id
  shift
  for id in $(search_windows --onlyvisible --name "^$title\$"); do
    [[ " $* " == *" $id "* ]] || { echo "$id"; return 0; }
  done
  return 1
}
# True when window $2, captioned $1, is no longer visible.
window_id_gone() { [[ " $(search_windows --onlyvisible --name "^$1\$" | tr '\n' ' ') " != *" $2 "* ]]; }
# True when a window captioned exactly $1 is visible.
window_shown() { search_windows --onlyvisible --name "^$1\$" >/dev/null; }
window_gone() { ! window_shown "$1"; }
# Waits for the window captioned $1 to go away.
wait_window_gone() { wait_until "$patience" window_gone "$1"; }
# "x y width height" of window $1 on the screen.
window_geometry() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
    /Width:/ {w=$NF} /Height:/ {h=$NF} END {print x, y, w, h}'
}
# Gives window $1 the keyboard focus (there is no window manager to do it).
focus() { xdotool windowfocus --sync "$1"; }
# Clicks at x, y inside window $1.
click_in() { xdotool mousemove --window "$1" "$2" "$3" click 1; }

# Starts the program, with the arguments given, and finds its main window by
# caption: sets $win, the window's $menu bar height, and $cx, $cy, the client
# area's screen position.
start_program() {
  # The server drops a window shortly after its program has ended: a window
  # of the last run must not be taken for this one's.
  wait_window_gone 'Tessalo Ver\.1\.0' || fail "the main window of the last run is still there"
  (cd "$home" && exec "$binary" "$@") >>"$out/tessalo.log" 2>&1 &
  app=$!
  win=$(find_window 'Tessalo Ver\.1\.0') || fail "no window captioned Tessalo Ver.1.0"
  local x y w h
  read -r x y w h < <(window_geometry "$win")
  win_x=$x win_y=$y win_w=$w win_h=$h
  menu=$((win_h - 166))
  cx=$win_x
  cy=$((win_y + menu))
  # Ready for input once its event loop has painted the window: the first
  # button's caption is drawn.
  wait_for_shot started main_window_painted || fail "the main window was never painted"
  measure_menu_bar
}
main_window_painted() { first_caption_drawn; }
first_caption_drawn() { [ "$(dark_pixels started 131 13 69 19)" -gt 30 ]; }
# The menu bar's height is the window's less the client area's: nothing to
# measure here.
measure_menu_bar() { :; }

# Clicks at client x, y of the main window.
click_client() { click_in "$win" "$1" $((menu + $2)); }
# Clicks a control of the main window at its centre (client pixels, from
# the window's layout in twips).
click_button() {
  case $1 in
    cmdLoad) click_client 165 22 ;;
    CmdPaste) click_client 165 52 ;;
    cmdKscope) click_client 165 84 ;;
    CmdKscope2) click_client 245 20 ;;
    CmdUndo) click_client 244 52 ;;
    cmdWP) click_client 245 84 ;;
    cmdSave) click_client 325 20 ;;
    cmdOsave) click_client 325 52 ;;
    cmdEnd) click_client 325 84 ;;
    CmdSize) click_client 325 116 ;;
    Text1) click_client 185 116 ;;
    Text2) click_client 267 116 ;;
    *) fail "no position for $1" ;;
  esac
}
# The id of the open menu: a window of the program's own, with no caption
# but the program's name in _NET_WM_NAME (which xdotool search does not read).
menu_popup() {
  local id
  for id in $(search_windows --onlyvisible --class '^Tessalo$'); do
    [ "$id" != "$win" ] && [ "$(xdotool getwindowname "$id")" = Tessalo ] && { echo "$id"; return 0; }
  done
  return 1
}
find_menu_popup() { wait_until "$patience" menu_popup; }
no_menu_popup() { ! menu_popup >/dev/null; }

# Returns once the program has handled all input given so far and takes
# input again: it opens the help menu with the mouse and closes it again.
# While the program reads a picture it takes no input at all: a click that it
# dropped opens no menu, and the menu is clicked again. A modal window that
# earlier input opened blocks the menu: then this fails, and the caller
# checks for that window. The menu lies over the buttons only, away from the
# tile, the size fields and the file-name label that the tests compare.
input_handled() {
  wait_until "$patience" help_menu_opened || return 1
  click_in "$win" 205 $((menu / 2))
  wait_until "$patience" no_menu_popup || fail "the help menu did not close"
}
# True once the help menu is open: clicks it unless it is, and gives the
# popup two seconds to come before the next try.
help_menu_opened() {
  menu_popup >/dev/null && return 0
  click_in "$win" 205 $((menu / 2))
  wait_until 2 menu_popup >/dev/null
}
# Opens a menu of the main window's menu bar with the mouse, then clicks
# its first or last entry: click_menu mhelp last.
click_menu() {
  local x popup px py pw ph
  case $1 in
    mFile1) x=20 ;;
    mEdit) x=75 ;;
    mView) x=140 ;;
    mhelp) x=205 ;;
    *) fail "no position for the menu $1" ;;
  esac
  click_in "$win" "$x" $((menu / 2))
  popup=$(find_menu_popup) || fail "the menu $1 did not open"
  read -r px py pw ph < <(window_geometry "$popup")
  case $2 in
    first) click_in "$popup" $((pw / 2)) 11 ;;
    last) click_in "$popup" $((pw / 2)) $((ph - 12)) ;;
    *) fail "no entry $2 of a menu" ;;
  esac
}
# Keys pressed in the main window, such as menu access keys: keys alt+e k.
keys() {
  focus "$win"
  xdotool key --delay 80 "$@"
}
# Replaces the text of a size field (Text1 or Text2) by typing $2 into it.
type_into_field() {
  click_button "$1"
  xdotool key ctrl+a BackSpace
  [ -z "$2" ] || xdotool type --delay 20 "$2"
}

# Types path $2 into the file dialog captioned $1 once it is painted
# (screenshotted as $3.png, file-dialog.png when not given) and presses
# Enter; the dialog's window id is left in $dialog.
type_into_file_dialog() {
  dialog=$(find_window "$1") || fail "no file dialog captioned $1"
  wait_painted "$dialog" "${3:-file-dialog}" || fail "the dialog $1 was never painted"
  focus "$dialog"
  xdotool type --delay 10 "$2"
  xdotool key Return
}
# The same, and the dialog must then close.
answer_file_dialog() {
  local dialog
  type_into_file_dialog "$1" "$2"
  wait_window_gone "$1" || fail "the dialog $1 stayed open after Enter"
}

shot() { import -window root "$out/$1.png"; }
# Screenshot $2 of window $1 alone. The server gives a window's pixels as
# the screen shows them: the window is raised first, above any window that
# came up later (the program's next dialog over the sample box).
shot_window() { xdotool windowraise "$1" && import -window "$1" "$out/$2.png"; }
# Screenshots as $1 until "$2" "${@:3}" succeeds (the command reads the
# screenshot by its name).
wait_for_shot() { wait_until "$patience" shot_and "$@"; }
shot_and() { shot "$1" && "${@:2}"; }
# Screenshots window $1 as $2 until it is painted: more than one colour (an
# unpainted window is black), and the same on two screenshots in a row.
wait_painted() {
  rm -f "$out/$2.png" "$out/$2-previous.png"
  wait_until "$patience" shot_painted "$1" "$2"
}
shot_painted() {
  [ -f "$out/$2.png" ] && mv "$out/$2.png" "$out/$2-previous.png"
  shot_window "$1" "$2" 2>/dev/null || return 1
  [ "$(identify -format %k "$out/$2.png")" -gt 1 ] && [ -f "$out/$2-previous.png" ] \
    && same_image "$2" "$2-previous"
}
# "r,g,b" of the pixel at client x, y in a screenshot.
pixel() {
  local x=$((cx + $2)) y=$((cy + $3))
  convert "$out/$1.png" -format "%[fx:int(255*p{$x,$y}.r+0.5)],%[fx:int(255*p{$x,$y}.g+0.5)],%[fx:int(255*p{$x,$y}.b+0.5)]" info:
}
# Dark pixels in the client rectangle x y w h of a screenshot.
dark_pixels() {
  convert "$out/$1.png" -crop "$4x$5+$((cx + $2))+$((cy + $3))" +repage -colorspace Gray -threshold 50% \
    -format '%[fx:int(w*h*(1-mean)+0.5)]' info:
}
# Saves the client rectangle x y w h of a screenshot as $6.png.
crop() { crop_screen "$1" $((cx + $2)) $((cy + $3)) "$4" "$5" "$6"; }
# Saves the screen rectangle x y w h of a screenshot as $6.png.
crop_screen() { convert "$out/$1.png" -crop "$4x$5+$2+$3" +repage "$out/$6.png"; }
# How many pixels differ between two images (files or names in $out); the
# sizes must match, or the answer is "size".
differing_pixels() {
  local a=$1 b=$2
  [ -f "$a" ] || a=$out/$a.png
  [ -f "$b" ] || b=$out/$b.png
  [ "$(identify -format '%wx%h' "$a")" = "$(identify -format '%wx%h' "$b")" ] || { echo size; return; }
  compare -metric AE "$a" "$b" null: 2>&1 | awk '{print $1}'
}
# Pixels of image $1 (a name in $out) that are clearly green.
green_pixels() {
  convert "$out/$1.png" -fx 'g - max(r, b) > 0.03' -format '%[fx:int(mean*w*h+0.5)]' info:
}
# True when file $1's content is no longer the one md5sum gave as $2.
file_changed() { [ "$(md5sum <"$1")" != "$2" ]; }
same_image() { [ "$(differing_pixels "$1" "$2")" = 0 ]; }
# True when image $1 (a name in $out) is its own mirror image left to right
# and top to bottom: a tile that joins its copies without a seam.
mirror_symmetric() {
  convert "$out/$1.png" -flop "$out/$1-flop.png"
  convert "$out/$1.png" -flip "$out/$1-flip.png"
  same_image "$1" "$1-flop" && same_image "$1" "$1-flip"
}

# Reads the BMP file $1 with netpbm's decoder, not the program's, and saves
# its picture as $2.png; fails unless the file is a BMP.
read_bmp() {
  [ "$(head -c 2 "$1")" = BM ] || fail "$1 is not a BMP file"
  bmptopnm "$1" 2>"$out/$2-bmptopnm.log" >"$out/$2.pnm" || fail "netpbm cannot read $1"
  convert "$out/$2.pnm" "$out/$2.png"
  rm "$out/$2.pnm"
}

# The working tile's inner size in a screenshot, "WxH", measured on the
# surface's sunken border: its dark top and left lines run along the whole
# outer size but for the last pixel, and the border is 2 pixels a side.
tile_size() {
  local run='NR == 2 {c = $2} NR > 1 && $2 != c {print NR - 2; found = 1; exit} END {if (!found) print NR - 1}'
  local across down
  across=$(convert "$out/$1.png" -crop "130x1+$((cx + 10))+$((cy + 10))" +repage -depth 8 txt:- | awk "$run")
  down=$(convert "$out/$1.png" -crop "1x130+$((cx + 10))+$((cy + 10))" +repage -depth 8 txt:- | awk "$run")
  echo "$((across + 1 - 4))x$((down + 1 - 4))"
}
# Saves the working tile of a screenshot, at its inner size, as $2.png.
crop_tile() {
  local size
  size=$(tile_size "$1")
  crop "$1" 12 12 "${size%x*}" "${size#*x}" "$2"
}
# Screenshots as $1 until the working tile is $2 (WxH).
wait_for_tile_size() { wait_for_shot "$1" tile_is "$1" "$2"; }
tile_is() { [ "$(tile_size "$1")" = "$2" ]; }
# Screenshots as $1 until the working tile differs from image $2 and is the
# stays so on the next screenshot, so that a repaint caught half-way is not
# taken for the new tile; the new tile is saved as $1-tile.png.
wait_for_tile_change() { wait_for_shot "$1" tile_differs "$1" "$2"; }
tile_differs() {
  crop_tile "$1" "$1-tile" && ! same_image "$1-tile" "$2" \
    && shot "$1-again" && crop_tile "$1-again" "$1-again-tile" && same_image "$1-again-tile" "$1-tile"
}
# Screenshots as $1 until its working tile is image $2 (saved as $1-tile.png):
# for a tile that must stay as it was, once the program has handled the input
# (input_handled) and repainted what a closed window uncovered.
wait_for_tile_same() { wait_for_shot "$1" tile_same "$1" "$2"; }
tile_same() { crop_tile "$1" "$1-tile" && same_image "$1-tile" "$2"; }

# Screenshots as $1 until the tile's top-left pixel (client 22, 22, inside
# the top-left quarter) is "r,g,b" $2.
wait_for_tile_colour() { wait_for_shot "$1" tile_colour_is "$1" "$2"; }
tile_colour_is() { [ "$(pixel "$1" 22 22)" = "$2" ]; }

# Puts what "$@" offers on the clipboard (a program that keeps running) and
# waits until the clipboard lists the target $1 of it.
offer() {
  local expected=$1
  shift
  "$@" >>"$out/owners.log" 2>&1 &
  background_pids+=($!)
  wait_until "$patience" clipboard_lists "$expected" || fail "the clipboard does not offer $expected"
}
clipboard_lists() { timeout 5 xclip -o -selection clipboard -t TARGETS 2>/dev/null | grep -qx "$1"; }

# Waits for the two-colour test picture (40 x 20, red on the left, blue on
# the right) to be in the tile of screenshot $1 as the 80 x 40 tile it makes,
# with its path in the file-name label; $2 names it in the messages.
expect_two_colour_tile() {
  wait_for_tile_colour "$1" 255,0,0 || fail "$2 is not in the tile: $(pixel "$1" 22 22)"
  [ "$(pixel "$1" 42 22)" = "0,0,255" ] || fail "$2: its right half is not in the tile"
  [ "$(tile_size "$1")" = 80x40 ] || fail "$2 gave a $(tile_size "$1") tile"
  [ "$(dark_pixels "$1" 72 140 280 12)" -gt 20 ] || fail "the file-name label does not show the path"
}

# Makes the kaleidoscope tile of the two-colour picture and overwrites it
# with the overwrite button: file $1 must change at once and read back
# (as overwritten.png) as the 80 x 40 tile; $2 names it in the messages.
overwrite_two_colour_tile() {
  local original
  original=$(md5sum <"$1")
  click_button cmdKscope
  click_button cmdOsave
  wait_until "$patience" file_changed "$1" "$original" || fail "the overwrite did not write $2"
  read_bmp "$1" overwritten
  [ "$(identify -format '%wx%h' "$out/overwritten.png")" = 80x40 ] || fail "the overwritten file is not the 80 x 40 tile"
}

# Checks the program's message box titled $1: it says $2, as the same kind
# of box showing exactly that text looks, pixel for pixel; it is saved as
# $3.png (the sample beside it as $3-expected.png) and closed with Enter.
# Both boxes are screenshotted once painted; the sample is screenshotted
# until it matches, so that a box still settling is never taken for a wrong
# one (a wrong one never matches, and fails at the limit).
expect_message() {
  local title=$1 text=$2 name=$3 box program sample sample_pid
  box=$(find_window "$title") || fail "no message box titled $title (for: $text)"
  # The pointer off every window: a button under it would be drawn raised.
  xdotool mousemove 1279 1023
  focus "$box"
  wait_painted "$box" "$name" || fail "the message box $title was never painted"
  # Plain buttons: no icon, such as the style's green tick, beside OK.
  [ "$(green_pixels "$name")" -eq 0 ] || fail "the box titled $title has an icon on its button (see $name.png)"
  xdotool key Return
  wait_window_gone "$title" || fail "the message box $title did not close on Enter"

  program=$(helper message_box_sample)
  "$program" "$title" "$text" >"$out/$name-sample.log" 2>&1 &
  sample_pid=$!
  sample=$(find_window "$title") || { kill "$sample_pid"; fail "the sample box did not come up"; }
  focus "$sample"
  local matched=0
  wait_until "$patience" window_shot_is "$sample" "$name-expected" "$name" || matched=$?
  kill "$sample_pid" 2>/dev/null || true
  wait "$sample_pid" 2>/dev/null || true
  wait_window_gone "$title" || fail "the sample box stayed"
  [ "$matched" = 0 ] \
    || fail "the box titled $title does not say \"$text\" (see $name.png, $name-expected.png)"
}
# Screenshots window $1 as $2 and compares it with image $3.
window_shot_is() { shot_window "$1" "$2" 2>/dev/null && same_image "$2" "$3"; }
window_shot_differs() { shot_window "$1" "$2" 2>/dev/null && ! same_image "$2" "$3"; }

# Waits for the program to end, and checks it ended with status 0; $1 names
# what ended it.
program_ended() { ! kill -0 "$app" 2>/dev/null; }
expect_exit() {
  wait_until "$patience" program_ended || fail "the program did not end after $1"
  local status=0
  wait "$app" || status=$?
  app=
  [ "$status" -eq 0 ] || fail "the program ended with status $status after $1"
}

# Ends the program with its end button and checks that it ended cleanly.
end_program() {
  click_button cmdEnd
  expect_exit "終  了"
}
