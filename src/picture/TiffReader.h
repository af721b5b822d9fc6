// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "PictureReadOptions.h"
#include "tile/Raster.h"

#include <QString>

#include <optional>

class QIODevice;

namespace picture {

// Reads the first picture (directory) of the TIFF file that `device` holds
// (seekable, at its start) into the tile source's area average, a strip or a
// row of tiles at a time through libtiff, so that no more than a strip or a
// tile of the picture is held at once. Every kind of picture Qt's TIFF reader
// reads gives the pixels it gives; JPEG-compressed strips and tiles are
// decoded by libjpeg-turbo at the reduced DCT scale the fit allows. The
// picture is turned upright by its own orientation; transparent pixels keep
// their alpha. Returns nothing, with a one-sentence Japanese reason in
// `error`, for a file that cannot be decoded or is cut short, or whose strips
// or tiles would need more memory than `options` allow (refused before
// libtiff allocates them). libtiff says nothing on the standard error.
std::optional<tile::Picture> readTiff(QIODevice& device, const PictureReadOptions& options, QString* error);

} // namespace picture
