# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows program under wine, driven as the Linux one is (the X helpers
# of ../e2e/common.bash): ./test-windows provides the X display, the wine
# prefix and its running wineserver, shared by every test here (they run one
# at a time). $1 is the script that starts tessalo.exe under wine, $2 the
# output folder, $3 the folder of the Win32 helper programs.
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/common.bash"

[ -n "${DISPLAY:-}" ] && [ -n "${WINEPREFIX:-}" ] || {
  echo "needs the display and wine prefix of ./test-windows"
  exit 1
}
wine_run=${TESSALO_WINE_RUN:?the wine-run script of the build}
user_folder=$WINEPREFIX/drive_c/users/$(id -un)
local_appdata=$user_folder/AppData/Local

fail() {
  echo "FAIL: $*" >&2
  import -window root "$out/at-failure.png" 2>/dev/null || true
  echo "screenshots and logs: $out" >&2
  exit 1
}

# The display is ./test-windows's.
start_display() { :; }

# A Linux path as the Windows program sees it (Z: is the Linux root).
windows_path() {
  local path
  path=$(realpath -m "$1")
  path=${path//\//\\}
  echo "Z:$path"
}

# Runs a Win32 helper of the tests under wine.
run_helper() {
  local program
  program=$(helper "$1.exe")
  shift
  "$wine_run" "$program" "$@"
}

# The key HKCU\$1 as wine exports it, in UTF-8, into $out/$2.reg.
export_key() {
  rm -f "$out/$2.utf16"
  wine reg export "HKCU\\$1" "$(windows_path "$out/$2.utf16")" /y >/dev/null 2>&1 </dev/null || return 1
  # UTF-16 with a byte-order mark (which iconv drops) and CRLF.
  iconv -f UTF-16 -t UTF-8 "$out/$2.utf16" | tr -d '\r' >"$out/$2.reg"
}

# The text of the program's message box titled $1, as the box copies it
# (Ctrl+C, which leaves it on the clipboard), its lines joined; the box stays open.
message_text() {
  local box
  box=$(find_window "$1") || return 1
  focus "$box"
  xdotool key ctrl+c
  wait_until "$patience" clipboard_says "$1" || return 1
  run_helper clipboard_owner read | tr -d '\r\n'
}
clipboard_says() { run_helper clipboard_owner read 2>/dev/null | grep -qF -- "$1"; }
# Fails unless the message box titled $1 says $2 (its lines joined); then
# closes it with Enter.
expect_message_text() {
  local text
  text=$(message_text "$1") || fail "no message box titled $1 (for: $2)"
  [[ $text == *"$2"* ]] || fail "the box titled $1 says \"$text\", not \"$2\""
  focus "$(find_window "$1")"
  xdotool key Return
  wait_window_gone "$1" || fail "the message box $1 did not close on Enter"
}

# The id of the system's file dialog over the main window: wine gives its X
# window no name, so it is the program's other large window (waits up to 20 s).
find_file_dialog() {
  local id w h
  for _ in $(seq 200); do
    for id in $(search_windows --onlyvisible --class '^tessalo\.exe$'); do
      [ "$id" = "$win" ] && continue
      read -r _ _ w h < <(window_geometry "$id")
      ((w > 300 && h > 200)) && { echo "$id"; return 0; }
    done
    sleep 0.1
  done
  return 1
}
# Types the Windows path $1 into the system's file dialog (the file-name
# field has the focus), replacing what it holds, and presses Enter.
answer_system_dialog() {
  local dialog
  dialog=$(find_file_dialog) || fail "no file dialog came up"
  focus "$dialog"
  # Over any name the dialog proposes.
  xdotool key Home shift+End
  xdotool type --delay 10 "$1"
  xdotool key Return
  for _ in $(seq 100); do
    search_windows --onlyvisible --class '^tessalo\.exe$' | grep -qx "$dialog" || return 0
    sleep 0.1
  done
  fail "the file dialog stayed open after Enter"
}

# As on Linux, and then the menu bar's height measured: under wine it is not
# always the window's height less the client area's. The working tile's
# border starts 10 pixels below the menu bar.
eval "linux_$(declare -f start_program)"
start_program() {
  linux_start_program "$@"
  local estimate=$menu y grey
  # Painted once the window's margin is light as well: a window wine has
  # mapped but not drawn yet is black, dark enough for the caption test.
  for _ in $(seq 100); do
    shot started
    grey=$(convert "$out/started.png" \
      -format "%[fx:int(255*p{$((win_x + 4)),$((win_y + estimate + 100))}.intensity)]" info:)
    ((grey > 200)) && [ "$(dark_pixels started 131 13 69 19)" -gt 30 ] && break
    sleep 0.1
  done
  ((grey > 200)) || fail "the main window was never painted"
  for d in -3 -2 -1 0 1 2 3 4 5 6; do
    y=$((win_y + estimate + 10 + d))
    grey=$(convert "$out/started.png" -format "%[fx:int(255*p{$((win_x + 20)),$y}.intensity)]" info:)
    if ((grey < 200)); then
      menu=$((estimate + d))
      cy=$((win_y + menu))
      return 0
    fi
  done
  fail "the working tile's border was not found below the menu bar"
}

# Keys for the main window, as on Linux, once a click on an empty spot of it
# (its left margin, which the version window leaves uncovered)
# has made it the active window: wine activates a window on a click, not on
# the X focus alone.
keys() {
  click_client 4 100
  focus "$win"
  xdotool key --delay 80 "$@"
}

# As on Linux, with more time: a process under wine takes 3 to 5 seconds to
# end once its windows are gone (measured with the version window open).
expect_exit() {
  for _ in $(seq 300); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$app" 2>/dev/null; then fail "the program did not end after $1"; fi
  local status=0
  wait "$app" || status=$?
  app=
  [ "$status" -eq 0 ] || fail "the program ended with status $status after $1"
}

# As on Linux, with more time: wine draws more slowly on a loaded machine.
wait_for_tile_size() {
  for _ in $(seq 75); do
    shot "$1"
    [ "$(tile_size "$1")" = "$2" ] && return 0
    sleep 0.2
  done
  return 1
}
wait_for_tile_change() {
  for _ in $(seq 75); do
    shot "$1"
    crop_tile "$1" "$1-tile"
    same_image "$1-tile" "$2" || return 0
    sleep 0.2
  done
  return 1
}
wait_for_tile_colour() {
  for _ in $(seq 75); do
    shot "$1"
    [ "$(pixel "$1" 22 22)" = "$2" ] && return 0
    sleep 0.2
  done
  return 1
}
