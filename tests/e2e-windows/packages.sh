#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The packages as a user takes them. The portable ZIP unpacked anywhere runs
# from its own folder, with no other path to its DLLs and plug-ins, and opens
# PNG, WebP and TIFF pictures with no Qt plug-in for them; its program
# carries its version, a copyright line and a manifest Windows accepts. The installer, in a fresh wine prefix:
# in Japanese, with no licence to accept; per user into
# %LOCALAPPDATA%\Programs\Tessalo; its Start-menu shortcut names the
# installed program and starts it; the uninstall entry is complete and typed
# as Windows reads it; "Open with" is registered without taking any type's
# default program, and its command line opens a picture; over an earlier
# version it asks in Japanese, and a cancel after that leaves the earlier
# version working, while going on replaces it (interactively and silently);
# it waits for a running program instead of replacing it; the uninstall
# entry's command, run as a user runs it, removes every file, shortcut and
# key the installer made and leaves the user's wallpaper and a type's own
# default program.
set -euo pipefail
source "$(dirname "$0")/common.bash"

packages=${TESSALO_PACKAGE_DIR:?the folder of the packages}
zip=$packages/Tessalo-1.0.0-win64.zip
setup=$packages/Tessalo-1.0.0-win64-setup.exe
# The same program packaged under an earlier version number (./test-windows
# makes it), for the upgrade.
previous_setup=$packages/previous/Tessalo-0.9.0-win64-setup.exe
[ -s "$zip" ] || fail "no $zip"
[ -s "$setup" ] || fail "no $setup"
[ -s "$previous_setup" ] || fail "no $previous_setup"
unset WINEPATH

# Starts $1 (a tessalo.exe) as the program under test, with nothing but its
# own folder to find its DLLs and plug-ins in.
use_program() {
  binary=$home/start-tessalo
  printf '#!/usr/bin/env bash\nexec wine %q "$@"\n' "$1" >"$binary"
  chmod +x "$binary"
}

# The version information of the program $1, as Windows reads it (saved as
# $out/<name>-version.txt), has a line matching each of the regular
# expressions after it.
expect_version_information() {
  local name line
  name=$(basename "$1")
  run_helper version_info "$(windows_path "$1")" >"$out/$name-version.txt" \
    || fail "$name has no version information"
  for line in "${@:2}"; do
    grep -qxE -- "$line" "$out/$name-version.txt" || fail "$name's version information has no line $line"
  done
}

echo "the ZIP, unpacked into a folder of its own"
mkdir "$home/portable"
(cd "$home/portable" && unzip -q "$zip")
for file in tessalo.exe Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll libjpeg-62.dll libwinpthread-1.dll \
  platforms/qwindows.dll styles/qwindowsvistastyle.dll imageformats/qgif.dll \
  translations/qtbase_ja.qm help/Tessalo.hlp; do
  [ -f "$home/portable/$file" ] || fail "the ZIP has no $file"
done
# The program reads these formats itself.
for file in imageformats/qwebp.dll imageformats/qtiff.dll; do
  [ ! -e "$home/portable/$file" ] || fail "the ZIP carries $file"
done
sections=$(x86_64-w64-mingw32-objdump -h "$home/portable/tessalo.exe")
[[ $sections == *.rsrc* ]] || fail "tessalo.exe has no resources"
expect_version_information "$home/portable/tessalo.exe" 'ProductName=Tessalo' 'ProductVersion=1.0.0' \
  'FileVersion=1.0.0' 'CompanyName=Tessalo developers' 'LegalCopyright=Copyright © [0-9]{4} Tessalo developers' \
  'OriginalFilename=tessalo.exe' 'FileDescription=タイル表示に適した連続性のある壁紙を作るソフト'

# The manifest as Windows reads it before the program starts: per-monitor
# DPI awareness (v2), Windows 10 and 11, the common controls of version 6.
manifest=$(run_helper manifest_info "$(windows_path "$home/portable/tessalo.exe")") \
  || fail "tessalo.exe has no manifest that Windows accepts"
echo "$manifest" >"$out/manifest.txt"
for line in '^dpiAwareness PerMonitorV2$' '^supportedOS \{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a\}$' \
  '^assembly Microsoft\.Windows\.Common-Controls,.*version="6\.'; do
  grep -qE -- "$line" <<<"$manifest" || fail "tessalo.exe's manifest has no line like $line (see manifest.txt)"
done
for binary in "$home/portable"/*.dll "$home/portable"/*/*.dll "$home/portable/tessalo.exe"; do
  sections=$(x86_64-w64-mingw32-objdump -h "$binary")
  [[ $sections != *.debug* ]] || fail "$(basename "$binary") is not stripped"
done
use_program "$home/portable/tessalo.exe"
# A PNG, a WebP and a TIFF named on the command line open.
for format in png webp tiff; do
  convert -size 160x120 gradient:red-blue "$home/picture.$format"
  start_program "$(windows_path "$home/picture.$format")"
  wait_for_tile_size "zip-$format" 100x74 || fail "the $format picture gave a tile of $(tile_size "zip-$format")"
  end_program
done

echo "setup.exe's version information"
expect_version_information "$setup" 'ProductName=Tessalo' 'ProductVersion=1.0.0' 'FileVersion=1.0.0' \
  'CompanyName=Tessalo developers' 'LegalCopyright=Copyright © [0-9]{4} Tessalo developers' \
  'FileDescription=Tessalo 1.0.0 セットアップ' 

# One fresh prefix for the rest: wine's services of this prefix write into
# files, never into the test's output.
export WINEPREFIX=$home/prefix
wineboot -i </dev/null >"$out/wineboot.log" 2>&1
trap 'wineserver -k 2>/dev/null || true; cleanup' EXIT
user_folder=$WINEPREFIX/drive_c/users/$(id -un)
installed=$user_folder/AppData/Local/Programs/Tessalo
installed_windows='C:\users\'"$(id -un)"'\AppData\Local\Programs\Tessalo'
menu_entry="$user_folder/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Tessalo"
uninstall_key='Software\Microsoft\Windows\CurrentVersion\Uninstall\Tessalo'
extensions=(.bmp .gif .jpg .jpeg .jpe .jfif .png .webp .tif .tiff)

# The value NAME (@ for the default) of the key SECTION in the exported file
# $out/FILE.reg, as the file writes it: "text", dword:0000000a, hex(0):, ...
reg_value() {
  section="[HKEY_CURRENT_USER\\$2]" name=$3 awk '
    BEGIN {section = ENVIRON["section"]; name = ENVIRON["name"]}
    $0 == section {inside = 1; next}
    /^\[/ {inside = 0}
    inside {
      key = name == "@" ? "@" : "\"" name "\""
      if (index($0, key "=") == 1) {print substr($0, length(key) + 2); found = 1; exit}
    }
    END {exit !found}' "$out/$1.reg"
}
# The same for a REG_SZ value, as its text.
reg_string() {
  local value
  value=$(reg_value "$@") || return 1
  [[ $value == \"*\" ]] || return 1
  value=${value#\"}
  value=${value%\"}
  value=${value//\\\"/\"}
  echo "${value//\\\\/\\}"
}
# Whether the key SECTION is in the exported file $out/FILE.reg.
reg_has_key() { grep -qxF "[HKEY_CURRENT_USER\\$2]" "$out/$1.reg"; }
# A REG_SZ value as the export writes it: quotes and backslashes escaped.
reg_text() { local t=${1//\\/\\\\}; echo "\"${t//\"/\\\"}\""; }
expect_value() { # FILE SECTION NAME EXPECTED
  local value
  value=$(reg_value "$1" "$2" "$3") || fail "no value $3 under HKCU\\$2 (see $1.reg)"
  [ "$value" = "$4" ] || fail "HKCU\\$2 \"$3\" is $value, not $4"
}
# The whole of HKCU\Software\Classes and the uninstall entry, exported
# as $out/$1-classes.reg and $out/$1-uninstall.reg (a missing key gives an
# empty file).
export_keys() {
  export_key 'Software\Classes' "$1-classes" || : >"$out/$1-classes.reg"
  export_key "$uninstall_key" "$1-uninstall" || : >"$out/$1-uninstall.reg"
}
installed_version() {
  export_key "$uninstall_key" version-now || { echo none; return; }
  reg_value version-now "$uninstall_key" DisplayVersion || echo none
}

# The installer's and uninstaller's windows, found by caption through
# Windows itself, and their buttons clicked with the mouse.
setup_caption='Tessalo セットアップ'
uninstall_caption='Tessalo アンインストール'
window_texts() { run_helper window_info texts "$1" 2>/dev/null | tr -d '\r'; }
window_says() { window_texts "$1" | grep -qF -- "$2"; }
wait_for_text() { wait_until "$patience" window_says "$1" "$2" || fail "no window $1 saying \"$2\""; }
click_window_button() { # CAPTION BUTTON-TEXT
  local at
  wait_until "$patience" run_helper window_info button "$1" "$2" >/dev/null \
    || fail "no button $2 in the window $1"
  at=$(run_helper window_info button "$1" "$2")
  xdotool mousemove $at click 1
}
# Starts the installer $1 as a user does (no arguments), in the background.
start_setup() {
  wine "$1" </dev/null >>"$out/setup-interactive.log" 2>&1 &
  setup_pid=$!
}
wait_setup_ended() {
  wait_until "$patience" test ! -e "/proc/$setup_pid" || fail "the installer did not end"
  wait "$setup_pid" 2>/dev/null || true
}

# A type with a default program of its own, before anything is installed.
wine reg add 'HKCU\Software\Classes\.jpg' /ve /d OtherViewer.jpg /f </dev/null >/dev/null 2>&1 \
  || fail "could not give .jpg a default program"

echo "an earlier version, installed silently"
wine "$previous_setup" /S </dev/null >"$out/setup-previous.log" 2>&1 || fail "the earlier version's installer failed"
[ "$(installed_version)" = '"0.9.0"' ] || fail "the earlier version is not installed: $(installed_version)"

echo "the installer over it: asked in Japanese; a cancel at the first page keeps the earlier version"
start_setup "$setup"
wait_for_text "$setup_caption" 'Tessalo 0.9.0 がインストールされています。'
window_says "$setup_caption" 'Tessalo 1.0.0 に置き換えますか？' || fail "the installer does not ask to replace the earlier version"
click_window_button "$setup_caption" 'はい(&Y)'
# The first page: Japanese, the licence as information, nothing to accept.
wait_for_text "$setup_caption" 'Tessalo セットアップへようこそ'
window_texts "$setup_caption" >"$out/welcome-page.txt"
grep -qF 'LICENSE.txt' "$out/welcome-page.txt" || fail "the first page does not say where the licence is"
! grep -qE 'License|Agree|同意' "$out/welcome-page.txt" || fail "the first page asks to accept a licence"
click_window_button "$setup_caption" 'キャンセル'
wait_for_text "$setup_caption" 'Tessalo セットアップを中止しますか？'
click_window_button "$setup_caption" 'はい(&Y)'
wait_setup_ended
[ "$(installed_version)" = '"0.9.0"' ] || fail "the cancelled installer changed the installed version: $(installed_version)"
[ -f "$installed/tessalo.exe" ] || fail "the cancelled installer removed the earlier version's program"

echo "the installer over it again, through its pages to the end"
start_setup "$setup"
wait_for_text "$setup_caption" 'Tessalo 0.9.0 がインストールされています。'
click_window_button "$setup_caption" 'はい(&Y)'
click_window_button "$setup_caption" '次へ(&N) >'
# Into the earlier version's folder.
wait_for_text "$setup_caption" 'インストール先の選択'
click_window_button "$setup_caption" 'インストール(&I)'
wait_for_text "$setup_caption" 'Tessalo セットアップの完了'
click_window_button "$setup_caption" '完了(&F)'
wait_setup_ended
[ "$(installed_version)" = '"1.0.0"' ] || fail "the installer did not replace the earlier version: $(installed_version)"

echo "what it installed: the program, its help and licence, and two shortcuts"
for file in tessalo.exe Uninstall.exe help/Tessalo.hlp LICENSE.txt translations/qtbase_ja.qm; do
  [ -f "$installed/$file" ] || fail "$file was not installed in $installed"
done
shortcuts=$(cd "$menu_entry" && LC_ALL=C ls)
[ "$shortcuts" = $'Tessalo のアンインストール.lnk\nTessalo.lnk' ] \
  || fail "the Start-menu folder holds ${shortcuts//$'\n'/, }"
for link in 'Tessalo.lnk|tessalo.exe' 'Tessalo のアンインストール.lnk|Uninstall.exe'; do
  target=$(run_helper shell_run target "$(windows_path "$menu_entry/${link%|*}")" | head -n 1 | tr -d '\r') \
    || fail "${link%|*} cannot be read"
  [ "$target" = "$installed_windows\\${link#*|}" ] || fail "${link%|*} starts $target"
  [ -f "$(winepath -u "$target")" ] || fail "${link%|*} starts $target, which is not there"
done

echo "the uninstall entry, complete and typed as Windows reads it"
export_keys installed
for row in "DisplayName|$(reg_text Tessalo)" "DisplayVersion|$(reg_text 1.0.0)" \
  "Publisher|$(reg_text 'Tessalo developers')" "DisplayIcon|$(reg_text "$installed_windows\\tessalo.exe,0")" \
  "InstallLocation|$(reg_text "$installed_windows")" \
  "UninstallString|$(reg_text "\"$installed_windows\\Uninstall.exe\"")" \
  "QuietUninstallString|$(reg_text "\"$installed_windows\\Uninstall.exe\" /S")" \
  'NoModify|dword:00000001' 'NoRepair|dword:00000001' 'VersionMajor|dword:00000001' \
  'VersionMinor|dword:00000000'; do
  expect_value installed-uninstall "$uninstall_key" "${row%%|*}" "${row#*|}"
done
size=$(reg_value installed-uninstall "$uninstall_key" EstimatedSize) || fail "no EstimatedSize"
[[ $size == dword:* ]] || fail "EstimatedSize is $size, not a DWORD"
kib=$((16#${size#dword:}))
actual=$(du -sk "$installed" | cut -f1)
((kib > actual * 9 / 10 && kib < actual * 11 / 10)) || fail "EstimatedSize says $kib KiB; the folder holds $actual KiB"

echo "\"Open with\", registered for every type without taking over any"
command=$(reg_text "\"$installed_windows\\tessalo.exe\" \"%1\"")
expect_value installed-classes 'Software\Classes\Applications\tessalo.exe' FriendlyAppName "$(reg_text Tessalo)"
expect_value installed-classes 'Software\Classes\Applications\tessalo.exe\shell\open\command' @ "$command"
expect_value installed-classes 'Software\Classes\Tessalo.Picture\shell\open\command' @ "$command"
for extension in "${extensions[@]}"; do
  expect_value installed-classes 'Software\Classes\Applications\tessalo.exe\SupportedTypes' "$extension" '""'
  expect_value installed-classes "Software\\Classes\\$extension\\OpenWithProgids" Tessalo.Picture 'hex(0):'
  if [ "$extension" = .jpg ]; then
    expect_value installed-classes 'Software\Classes\.jpg' @ '"OtherViewer.jpg"'
  else
    ! reg_value installed-classes "Software\\Classes\\$extension" @ >/dev/null \
      || fail "the installer made itself the default program of $extension"
  fi
done

echo "the program from its Start-menu shortcut, as a user starts it"
use_link() {
  binary=$home/start-tessalo
  printf '#!/usr/bin/env bash\nexec wine start /wait /unix %q "$@"\n' "$1" >"$binary"
  chmod +x "$binary"
}
use_link "$menu_entry/Tessalo.lnk"
start_program
echo "a silent install while it runs: refused, the program left as it is"
status=0
wine "$setup" /S </dev/null >"$out/setup-running.log" 2>&1 || status=$?
[ "$status" -ne 0 ] || fail "the installer replaced the running program"
[ "$(installed_version)" = '"1.0.0"' ] && [ -f "$installed/tessalo.exe" ] || fail "the refused install changed what was installed"
end_program

echo "\"Open with\": the registered command line on a picture opens it"
convert -size 64x48 xc:'#0000ff' BMP3:"$home/写真 1.bmp"
open_with=$(reg_string installed-classes 'Software\Classes\Applications\tessalo.exe\shell\open\command' @)
binary=$home/open-with
printf '#!/usr/bin/env bash\nexec %q %q command %q\n' "$wine_run" "$(helper shell_run.exe)" \
  "${open_with//%1/$(windows_path "$home/写真 1.bmp")}" >"$binary"
chmod +x "$binary"
start_program
wait_for_tile_colour open-with 0,0,255 || fail "the picture opened with Tessalo is not in the tile"
[ "$(tile_size open-with)" = 100x74 ] || fail "the picture opened with Tessalo gave a $(tile_size open-with) tile"
end_program

echo "the uninstall entry's command, run as a user runs it"
# The program's wallpaper file, which stays.
mkdir -p "$user_folder/AppData/Local/Tessalo"
cp "$home/写真 1.bmp" "$user_folder/AppData/Local/Tessalo/万華鏡.bmp"
uninstall=$(reg_string installed-uninstall "$uninstall_key" UninstallString)
run_helper shell_run command "$uninstall" >"$out/uninstall.log" 2>&1 || fail "the uninstall command failed"
wait_for_text "$uninstall_caption" 'Tessalo をこのコンピュータから削除します。'
window_says "$uninstall_caption" '壁紙' || fail "the uninstaller does not say that the wallpaper stays"
click_window_button "$uninstall_caption" 'ｱﾝｲﾝｽﾄｰﾙ(&U)'
wait_for_text "$uninstall_caption" 'アンインストールに成功しました。'
click_window_button "$uninstall_caption" '閉じる(&C)'
# It runs as a copy of itself: wait for every program of the prefix.
wineserver -w
[ ! -e "$installed" ] || fail "the uninstaller left $(cd "$installed" && find . | head -n 5 | tr '\n' ' ')"
[ ! -e "$menu_entry" ] || fail "the uninstaller left the Start-menu entry"
[ -f "$user_folder/AppData/Local/Tessalo/万華鏡.bmp" ] || fail "the uninstaller removed the user's wallpaper"
export_keys uninstalled
[ ! -s "$out/uninstalled-uninstall.reg" ] || fail "the uninstall entry is still there"
for key in 'Software\Classes\Applications\tessalo.exe' 'Software\Classes\Tessalo.Picture' \
  'Software\Tessalo developers'; do
  ! reg_has_key uninstalled-classes "$key" || fail "the uninstaller left HKCU\\$key"
done
for extension in "${extensions[@]}"; do
  if [ "$extension" = .jpg ]; then
    expect_value uninstalled-classes 'Software\Classes\.jpg' @ '"OtherViewer.jpg"'
    ! reg_has_key uninstalled-classes 'Software\Classes\.jpg\OpenWithProgids' || fail "the uninstaller left .jpg's OpenWithProgids"
  else
    ! reg_has_key uninstalled-classes "Software\\Classes\\$extension" || fail "the uninstaller left HKCU\\Software\\Classes\\$extension"
  fi
done

echo "a silent upgrade over the earlier version"
wine "$previous_setup" /S </dev/null >"$out/setup-previous-again.log" 2>&1 || fail "the earlier version's installer failed"
wine "$setup" /S </dev/null >"$out/setup-upgrade.log" 2>&1 || fail "the silent upgrade failed (see setup-upgrade.log)"
[ "$(installed_version)" = '"1.0.0"' ] || fail "the silent upgrade left $(installed_version)"
[ -f "$installed/tessalo.exe" ] && [ -f "$installed/Uninstall.exe" ] || fail "the silent upgrade left no program or uninstaller"
shortcuts=$(cd "$menu_entry" && LC_ALL=C ls)
[ "$shortcuts" = $'Tessalo のアンインストール.lnk\nTessalo.lnk' ] \
  || fail "after the silent upgrade the Start-menu folder holds ${shortcuts//$'\n'/, }"
use_link "$menu_entry/Tessalo.lnk"
start_program
end_program
quiet=$(export_key "$uninstall_key" upgraded && reg_string upgraded "$uninstall_key" QuietUninstallString)
run_helper shell_run command "$quiet" >"$out/uninstall-quiet.log" 2>&1 || fail "the quiet uninstall command failed"
wineserver -w
[ ! -e "$installed" ] || fail "the quiet uninstall left $(cd "$installed" && find . | head -n 5 | tr '\n' ' ')"
[ "$(installed_version)" = none ] || fail "the quiet uninstall left the uninstall entry"
echo "PASS"
