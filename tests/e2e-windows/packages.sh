#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The packages as a user takes them: the portable ZIP unpacked anywhere runs
# from its own folder, with no other path to its DLLs and plug-ins, and opens
# PNG, WebP and TIFF pictures with no Qt plug-in for them; the installer, run
# silently in a fresh wine prefix, installs per user into
# %LOCALAPPDATA%\Programs\Tessalo with a Start-menu entry, the installed
# program starts and shows its window, and the uninstaller removes it.
set -euo pipefail
source "$(dirname "$0")/common.bash"

packages=${TESSALO_PACKAGE_DIR:?the folder of the packages}
zip=$packages/Tessalo-1.0.0-win64.zip
setup=$packages/Tessalo-1.0.0-win64-setup.exe
[ -s "$zip" ] || fail "no $zip"
[ -s "$setup" ] || fail "no $setup"
unset WINEPATH

# Starts $1 (a tessalo.exe) as the program under test, with nothing but its
# own folder to find its DLLs and plug-ins in.
use_program() {
  binary=$home/start-tessalo
  printf '#!/usr/bin/env bash\nexec wine %q "$@"\n' "$1" >"$binary"
  chmod +x "$binary"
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
texts=$(strings -el "$home/portable/tessalo.exe")
[[ $texts == *$'ProductVersion\n1.0.0'* ]] || fail "tessalo.exe's version information does not say 1.0.0"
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

echo "the installer, silently, in a fresh prefix"
export WINEPREFIX=$home/prefix
# wine's services of this prefix write into files, never into the test's output.
wineboot -i </dev/null >"$out/wineboot.log" 2>&1
trap 'wineserver -k 2>/dev/null || true; cleanup' EXIT
installed=$WINEPREFIX/drive_c/users/$(id -un)/AppData/Local/Programs/Tessalo
menu_entry="$WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Tessalo"
wine "$setup" /S </dev/null >"$out/setup.log" 2>&1 || fail "the installer failed (see setup.log)"
[ -f "$installed/tessalo.exe" ] || fail "nothing installed in $installed"
[ -f "$installed/help/Tessalo.hlp" ] || fail "the help document was not installed"
ls "$menu_entry"/*.lnk >/dev/null 2>&1 || fail "no Start-menu entry in $menu_entry"
use_program "$installed/tessalo.exe"
start_program
end_program

echo "the uninstaller"
wine "$installed/Uninstall.exe" /S </dev/null >"$out/uninstall.log" 2>&1 || fail "the uninstaller failed"
# It hands over to a copy of itself: wait for every program of the prefix.
wineserver -w
[ ! -e "$installed/tessalo.exe" ] || fail "the uninstaller left $installed/tessalo.exe"
[ ! -e "$menu_entry" ] || fail "the uninstaller left the Start-menu entry"
echo "PASS"
