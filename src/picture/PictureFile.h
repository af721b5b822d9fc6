// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "PictureReadOptions.h"
#include "tile/Raster.h"

#include <QString>

#include <optional>

class QImage;

namespace platform {

// Reads a BMP, GIF (its first frame) or JPEG file, recognised by its content
// whatever its name, as a picture with its own upright width and height. A
// JPEG is decoded at the reduced DCT scale that `options` allow and turned
// upright by its Exif orientation. Transparent pixels keep their alpha (the
// surface shows its background through them). Returns nothing, with a
// one-line reason in `error`, for a file that is not one of the three
// formats, cannot be decoded, or would need more than
// `options.maxPictureBytes` decoded; such a file is refused before its
// pixels are allocated. A file cut short keeps what could be decoded.
std::optional<tile::Picture> readPictureFile(
    const QString& path, const PictureReadOptions& options = {}, QString* error = nullptr);

// A picture from an image already in memory (the clipboard's bitmap). The
// image is copied when the caller keeps sharing it.
std::optional<tile::Picture> pictureFromImage(const QImage& image);

// Writes `raster` as a 24-bit BMP file (BITMAPINFOHEADER, bottom-up rows
// padded to 4 bytes) at `path` through a ReplacingFile: the file reaches the
// disk whole or nothing is replaced. Returns false, with the reason in
// Japanese in `error`, and leaves any existing file at `path` untouched when
// it cannot be written (a full disk, no right to write, a folder, pipe or
// device at `path`, …).
bool writeBmpFile(const tile::Raster& raster, const QString& path, QString* error = nullptr);

} // namespace platform
