// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "PictureReadOptions.h"
#include "tile/Raster.h"

#include <QString>

#include <optional>

class QIODevice;

namespace picture {

// Decodes the JPEG that `device` reads, at the smallest DCT scale that
// `options` allow, and turns it upright by its Exif orientation. The picture's
// width and height are its true upright size; its pixels may be a reduced
// copy. A file cut short or damaged part-way keeps what was decoded (the rest
// grey). Returns nothing, with a one-line reason in `error`, for anything that
// is not a decodable JPEG, or that would need more memory than allowed.
std::optional<tile::Picture> decodeJpeg(QIODevice& device, const PictureReadOptions& options, QString* error);

} // namespace picture
