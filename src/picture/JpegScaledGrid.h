// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tile/Raster.h"

namespace platform {

// A JPEG decoded at 1/d scale has ceil(S / d) pixels along a side of S
// pixels: each covers d pixels of the picture except the last, which covers
// only what is left. The tile engine spreads a picture's pixels evenly over
// its true size, so it would shift the picture's content by up to most of a
// pixel towards the far edges. This area-averages `decoded` onto an even grid
// of the same number of pixels over the true `storedWidth` x `storedHeight`,
// so each pixel covers exactly what the engine takes it to cover. Sides that
// divide by d come back untouched.
tile::Raster evenJpegScaledGrid(
    const tile::Raster& decoded, int storedWidth, int storedHeight, int denominator);

} // namespace platform
