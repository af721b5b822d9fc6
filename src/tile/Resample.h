// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Raster.h"

namespace tile {

// A rectangle in pixel coordinates; fractional edges are allowed.
struct Span {
    double x0 = 0;
    double y0 = 0;
    double x1 = 0;
    double y1 = 0;
};

// Draws the area `from` of `source` over the area `to` of `destination`,
// scaling by area-averaging: each destination pixel becomes the mean of the
// source area that it covers, fractional coverage weighted. A destination
// pixel that the area only partly covers is painted with the mean of the part
// it covers. With mirrorX (mirrorY) the source runs right to left (bottom to
// top). A mirrored paint whose edges lie on whole pixels gives exactly the
// mirror image of the unmirrored paint. Pixels outside the destination are
// clipped; source coordinates are clamped to the source.
void paintResampled(
    const Raster& source, const Span& from, Raster& destination, const Span& to, bool mirrorX, bool mirrorY);

} // namespace tile
