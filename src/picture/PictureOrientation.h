// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tile/Raster.h"

namespace picture {

// Whether an Exif orientation (5 to 8) stores the picture on its side, so
// that its upright width is the stored height.
bool orientationSwapsSides(int orientation);

// The stored raster turned upright for an Exif orientation from 1 to 8
// (1 and out-of-range values give the raster as it is).
tile::Raster orientUpright(const tile::Raster& stored, int orientation);

} // namespace picture
