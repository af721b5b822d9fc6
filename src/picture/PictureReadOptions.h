// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tile/TileEngine.h"

#include <cstdint>
#include <optional>

namespace platform {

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

    // A picture whose decoded pixels would need more than this (4 bytes a
    // pixel, 8 for 16-bit samples) is refused before anything is decoded. A
    // JPEG is counted at the reduced scale it is decoded at.
    std::int64_t maxPictureBytes = std::int64_t { 256 } << 20;

    // The most pixels a JPEG may declare. Its decoder's working memory (a
    // progressive picture's coefficients, 2 to 8 bytes a pixel) is bounded by
    // this and by what the file can hold: a progressive file too small for
    // even one bit a block is refused.
    std::int64_t maxJpegPixels = 100'000'000;
};

// The decoded size needed along a side for a picture whose longer side is
// `longerSide`: `oversampling` times the tile source the picture is fitted
// into, never more than the picture itself.
int neededSide(int side, int longerSide, const PictureReadOptions& options);

} // namespace platform
