// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "PictureReadOptions.h"
#include "ReplacingFile.h"
#include "tile/Raster.h"

#include <QString>

#include <memory>
#include <optional>

class QImage;
class QImageReader;

namespace platform {

// Reads a BMP, GIF, JPEG, PNG, WebP or TIFF file (the first frame or page),
// recognised by its content whatever its name, as a picture with its own
// upright width and height. A JPEG is decoded at the reduced DCT scale that
// `options` allow, a PNG at the reduced size Qt's reader can give; both, and
// a WebP, are turned upright by their Exif orientation, a TIFF by its own.
// Transparent pixels keep their alpha (the surface shows its background
// through them). Returns nothing, with a one-sentence Japanese reason in
// `error`, for a path that is not a regular file or cannot be opened, a file
// in none of these formats, one that cannot be decoded, or one whose size
// passes the limits in `options`; such a file is refused before its pixels
// are allocated. A JPEG, GIF or BMP cut short keeps what could be decoded.
std::optional<tile::Picture> readPictureFile(
    const QString& path, const PictureReadOptions& options = {}, QString* error = nullptr);

// The image `reader` is set up to read (a picture held in memory: the
// clipboard's, a drag's), within the pixel limit of `options`: a null image
// when the size it declares passes the limit at 4 bytes a pixel, before
// anything is decoded, or when decoding would allocate more (Qt's own check).
QImage readImageWithinLimit(QImageReader& reader, const PictureReadOptions& options = {});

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

// The same BMP file written whole beside `path` and flushed to the disk, but
// not yet in place: its commit() replaces the file at `path` in one step, and
// dropping it leaves that file as it was. Nothing, with the reason in
// `error`, when it cannot be written.
std::unique_ptr<ReplacingFile> prepareBmpFile(
    const tile::Raster& raster, const QString& path, QString* error = nullptr);

} // namespace platform
