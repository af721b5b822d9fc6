// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tile/TileEngine.h"

#include <cstdint>

namespace platform {

// How much of a picture file is decoded, and what is refused.
struct PictureReadOptions {
    // The longer side of the tile source the picture is fitted into. A JPEG is
    // decoded at the smallest DCT scale (1/8, 1/4, 1/2) that still gives at
    // least twice the fitted size in each direction; the picture keeps its true
    // width and height. 0 decodes every picture at full size.
    int fitLimit = static_cast<int>(tile::TileEngine::kFitLimit);

    // A picture whose pixels would need more than this at full size (4 bytes a
    // pixel) is refused before anything is decoded. The JPEG decoder's own
    // working memory (a progressive picture's coefficients) is held to the
    // same amount.
    std::int64_t maxPictureBytes = std::int64_t { 256 } << 20;
};

} // namespace platform
