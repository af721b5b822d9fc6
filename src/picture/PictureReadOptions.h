// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tile/TileEngine.h"

#include <cstdint>
#include <optional>

namespace picture {

// How much of a picture file is decoded, and what is refused.
struct PictureReadOptions {
    // The longer side of the tile source the picture is fitted into, and how
    // many decoded pixels each of its pixels is made from at least. A JPEG is
    // decoded at the smallest DCT scale (1/8, 1/4, 1/2) that still gives
    // `oversampling` times the fitted size in each direction; the picture
    // keeps its true width and height. Twice would keep the decoded picture
    // smallest, but a tile-source pixel averaged from so few decoded pixels
    // strays visibly from the true mean of the area it covers; eight times
    // keeps it within about one level in 256, and a 24-megapixel photo still
    // decodes at 1/8. A fitLimit of 0 decodes every picture at full size.
    int fitLimit = static_cast<int>(tile::TileEngine::kFitLimit);
    int oversampling = 8;

    // The colour that transparent pixels are laid over while a picture is
    // averaged onto the tile source's grid: the background of the surface
    // the picture is assigned to, which shows through them. Laid over it
    // pixel by pixel as the surface lays them, the tile source is the one the
    // surface gives from the whole picture, exactly. Without it the picture
    // keeps its alpha (averaged, within a level of that).
    std::optional<tile::Pixel> background;

    // The most memory a read may take: a streaming reader (JPEG, PNG) counts
    // its row buffers and the tile source's sums against it before it
    // allocates them; a picture decoded whole by Qt (BMP, GIF, WebP, TIFF)
    // is refused when its decoded pixels would need more (4 bytes a pixel,
    // 8 for 16-bit samples). Either way before anything is decoded.
    std::int64_t maxPictureBytes = std::int64_t { 256 } << 20;

    // What a progressive JPEG's decoder may hold of the picture's
    // coefficients (2 bytes for each of the 64 of every block of every
    // component), which it needs until the last scan: a 46-megapixel 4:4:4
    // photo needs 264 MiB, a 170-megapixel 4:2:0 one 512. Nothing else a
    // reader holds grows with the picture.
    std::int64_t maxCoefficientBytes = std::int64_t { 512 } << 20;
};

// The decoded size needed along a side for a picture whose longer side is
// `longerSide`: `oversampling` times the tile source the picture is fitted
// into, never more than the picture itself.
int neededSide(int side, int longerSide, const PictureReadOptions& options);

} // namespace picture
