// SPDX-License-Identifier: GPL-3.0-or-later
#include "PictureOrientation.h"

#include <memory>

namespace picture {

// Turns a stored raster upright by building a new one and asking, for each destination pixel,
// which stored pixel belongs there. The side-swapping test sizes the result first, so that the
// column and row formulas stay within the stored bounds.
bool orientationSwapsSides(int orientation)
{
    return orientation >= 5 && orientation <= 8;
}

tile::Raster orientUpright(const tile::Raster& stored, int orientation)
{
    // Orientation 1 and unknown values need no move, so past this point the switch always meets a
    // case from 2 to 8.
    if (orientation < 2 || orientation > 8 || stored.isEmpty())
        return stored;
    const int sw = stored.width();
    const int sh = stored.height();
    const bool swap = orientationSwapsSides(orientation);
    const int w = swap ? sh : sw;
    const int h = swap ? sw : sh;
    // The pixels start uninitialised, which holds only because the loops below write all w * h of
    // them. Widening before multiplying keeps the count from overflowing int.
    auto memory = std::make_shared_for_overwrite<tile::Pixel[]>(
        static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    tile::Raster upright(w, h, w, memory.get(), memory);
    upright.setHasAlpha(stored.hasAlpha());
    // For each upright pixel (x, y), the stored column and row it shows.
    for (int y = 0; y < h; ++y) {
        tile::Pixel* out = upright.row(y);
        for (int x = 0; x < w; ++x) {
            int col = x, row = y;
            switch (orientation) {
            case 2:
                col = sw - 1 - x;
                break; // mirrored left-right
            case 3:
                col = sw - 1 - x;
                row = sh - 1 - y;
                break; // turned half round
            case 4:
                row = sh - 1 - y;
                break; // mirrored top-bottom
            case 5:
                col = y;
                row = x;
                break; // transposed
            case 6:
                col = y;
                // For a stored 3 by 2 raster the result is 2 by 3: upright (0, 0) reads stored (0,
                // 1), and upright (1, 2) reads stored (2, 0).
                row = sh - 1 - x;
                break; // stored a quarter turn anticlockwise
            case 7:
                col = sw - 1 - y;
                row = sh - 1 - x;
                break; // transverse
            case 8:
                col = sw - 1 - y;
                row = x;
                break; // stored a quarter turn clockwise
            default:
                break;
            }
            out[x] = stored.pixel(col, row);
        }
    }
    return upright;
}

} // namespace picture
