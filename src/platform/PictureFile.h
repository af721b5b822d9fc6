// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tile/Raster.h"

#include <QString>

#include <optional>

class QImage;

namespace platform {

// Reads a BMP, GIF or JPEG file, recognised by its content, as a picture with
// its own (upright) width and height. `minimumWidth` x `minimumHeight` is the
// smallest resolution the caller needs; a JPEG may then be decoded at a reduced
// DCT scale. Returns nothing when the file cannot be read as a picture.
std::optional<tile::Picture> readPictureFile(const QString& path, int minimumWidth = 0, int minimumHeight = 0);

// A picture from an image already in memory (the clipboard's bitmap).
std::optional<tile::Picture> pictureFromImage(const QImage& image);

// Writes `raster` as a 24-bit BMP at `path`, through a temporary file in the
// same folder renamed into place. Returns false, with a reason in `error`, and
// leaves any existing file untouched when it cannot be written.
bool writeBmpFile(const tile::Raster& raster, const QString& path, QString* error = nullptr);

} // namespace platform
