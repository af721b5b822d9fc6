#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Real XDND drags onto the program's window from another X client: a web
# address alone is refused and changes nothing; a file manager's drag of a
# picture file opens it (the tile and the file name as after the open
# dialog, and the overwrite then writes the tile over that file at once); a
# browser's drag of PNG data is imported as a paste (no file name).
set -euo pipefail
source "$(dirname "$0")/common.bash"

start_display
# 40 x 20, red on the left, blue on the right: laid unscaled into the tile.
picture=$home/dropped.bmp
convert -size 20x20 xc:'#ff0000' -size 20x20 xc:'#0000ff' +append BMP3:"$picture"
convert -size 30x20 xc:'#00ff00' PNG24:"$home/green.png"
printf 'https://example.invalid/picture.png\r\n' >"$home/web.uris"
printf 'file://%s\r\n' "$picture" >"$home/file.uris"
source_program=$(helper drag_source)
start_program

# Drags file $2 offered as type $1 onto the working tile; the source's
# report goes to $out/drag-$3.log.
drag() {
  "$source_program" $((cx + 60)) $((cy + 60)) "$1" "$2" >"$out/drag-$3.log" 2>&1 \
    || { cat "$out/drag-$3.log"; fail "the drag of $3 did not complete"; }
}

crop_tile started empty-tile
drag text/uri-list "$home/web.uris" web
grep -qx refused "$out/drag-web.log" || fail "a web address was not refused: $(cat "$out/drag-web.log")"
input_handled || fail "the program does not answer after a refused drop"
shot after-web
crop_tile after-web after-web-tile
same_image after-web-tile empty-tile || fail "the refused drag changed the tile"

drag text/uri-list "$home/file.uris" file
grep -qx finished "$out/drag-file.log" || fail "the file drop was not taken: $(cat "$out/drag-file.log")"
expect_two_colour_tile dropped-file "the dropped file"

# The overwrite goes to the dropped file at once, as after the open dialog.
overwrite_two_colour_tile "$picture" "the dropped file"
mirror_symmetric overwritten || fail "the overwritten file is not the mirrored tile"

drag image/png "$home/green.png" png
grep -qx finished "$out/drag-png.log" || fail "the PNG drop was not taken: $(cat "$out/drag-png.log")"
wait_for_tile_colour dropped-png 0,255,0 || fail "the dropped PNG is not in the tile: $(pixel dropped-png 22 22)"
[ "$(tile_size dropped-png)" = 60x40 ] || fail "the dropped PNG gave a $(tile_size dropped-png) tile"
[ "$(dark_pixels dropped-png 72 140 280 12)" -eq 0 ] || fail "the file-name label was not cleared"

end_program
echo "PASS"
