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

# A failure also says what CI's log alone must tell: whether the program is
# still running, what it and wine printed, and which windows are on the screen.
fail() {
  echo "FAIL: $*" >&2
  import -window root "$out/at-failure.png" 2>/dev/null || true
  if [ -n "$app" ]; then
    if kill -0 "$app" 2>/dev/null; then echo "the program (process $app) is running" >&2; else echo "the program (process $app) has ended" >&2; fi
  fi
  if [ -s "$out/tessalo.log" ]; then
    echo "the last lines of tessalo.log:" >&2
    tail -n 20 "$out/tessalo.log" | sed 's/^/  /' >&2
  fi
  echo "the named windows on the screen:" >&2
  xwininfo -root -tree 2>/dev/null | grep -E '^ +0x[0-9a-f]+ "' | sed 's/^ */  /' | head -n 30 >&2 || true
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
# window no name, so it is the program's other large window.
find_file_dialog() { wait_until "$patience" file_dialog_shown; }
file_dialog_shown() {
  local id w h
  for id in $(search_windows --onlyvisible --class '^tessalo\.exe$'); do
    [ "$id" = "$win" ] && continue
    read -r _ _ w h < <(window_geometry "$id")
    ((w > 300 && h > 200)) && { echo "$id"; return 0; }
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
  wait_until "$patience" program_window_gone "$dialog" || fail "the file dialog stayed open after Enter"
}
program_window_gone() { ! search_windows --onlyvisible --class '^tessalo\.exe$' | grep -qx "$1"; }

# As on Linux, and the window's margin light as well: a window wine has
# mapped but not drawn yet is black, dark enough for the caption test.
main_window_painted() { (($(grey_at started 4 100) > 200)) && first_caption_drawn; }
# The grey level (0..255) of screenshot $1 at x, $2 pixels right of the
# window's left edge and $3 below its menu bar as estimated.
grey_at() {
  convert "$out/$1.png" -format "%[fx:int(255*p{$((win_x + $2)),$((win_y + menu + $3))}.intensity)]" info:
}
# Under wine the menu bar is not always the window's height less the client
# area's: measured on the screenshot instead. The working tile's border
# starts 10 pixels below the menu bar.
measure_menu_bar() {
  local d
  for d in -3 -2 -1 0 1 2 3 4 5 6; do
    if (($(grey_at started 20 $((10 + d))) < 200)); then
      menu=$((menu + d))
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
