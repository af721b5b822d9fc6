// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "PictureReadOptions.h"
#include "tile/Raster.h"

#include <QString>

#include <optional>

class QIODevice;

namespace picture {

// Reads the WebP file that `device` holds (seekable, at its start) into the
// tile source's area average: a still picture, or the first frame of an
// animation on its canvas (what the frame leaves uncovered is transparent).
// Lossy and lossless pictures alike are decoded by libwebp straight to a
// reduced size where the fit allows it, so no full-size copy of the picture
// is made; a lossless picture still costs its decoder 4 bytes a pixel. Only
// the chunks the RIFF structure names are read, each no further than the
// file holds. The Exif orientation turns the picture upright; transparent
// pixels keep their alpha. Returns nothing, with a one-sentence Japanese
// reason in `error`, for a file that is no WebP, cannot be decoded or is cut
// short, or whose decoding would need more memory than `options` allow
// (refused before the decoder allocates it).
std::optional<tile::Picture> readWebp(QIODevice& device, const PictureReadOptions& options, QString* error);

} // namespace picture
