// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "PictureReadOptions.h"
#include "ReplacingFile.h"
#include "tile/Raster.h"

#include <QString>

#include <memory>
#include <optional>

class QImage;

namespace platform {

// Reads a BMP, GIF, JPEG, PNG, WebP or TIFF file (the first frame or page),
// recognised by its content whatever its name, as a picture with its own
// upright width and height. JPEG and PNG are read by streaming readers of our
// own straight into the tile source's area average (TileSourceAccumulator):
// their pixels are the tile source's grid, in memory that does not grow with
// the picture (a JPEG is decoded at the reduced DCT scale `options` allow).
// The others are decoded by Qt and averaged the same way. A JPEG, PNG and
// WebP are turned upright by their Exif orientation, a TIFF by its own.
// Transparent pixels are laid over options.background, or keep their alpha
// (the surface shows its background through them). Returns nothing, with a
// one-sentence Japanese reason in `error`, for a path that is not a regular
// file or cannot be opened or read, a file in none of these formats, one that
// cannot be decoded, or one whose reading would pass the memory limit in
// `options`; such a file is refused before that memory is allocated. A JPEG
// or GIF cut short keeps what could be decoded (the rest grey or black); a
// BMP whose pixel data is shorter than its header says is broken (see
// readBitmap).
std::optional<tile::Picture> readPictureFile(
    const QString& path, const PictureReadOptions& options = {}, QString* error = nullptr);

// Whether the file at `path` is a BMP file by its content, whatever its
// name. Nothing, with the reason in Japanese in `error` (as readPictureFile
// gives it), when it cannot be opened or read: another program holds it, no
// right to read it, no such file, a folder.
std::optional<bool> isBmpFile(const QString& path, QString* error = nullptr);

// A picture held in memory (the clipboard's, a drag's), read as a file is,
// by the same readers within the same limits, but only in `format`, the
// format its MIME type names ("png", "jpeg", "bmp", "gif", "webp", "tiff";
// "dib" for a BMP without its file header; any other name Qt's reader of
// that name reads): bytes in another format are refused, whatever they are,
// and so is a bitmap whose pixel data is shorter than its header says.
std::optional<tile::Picture> readPictureData(const QByteArray& bytes, const QByteArray& format,
    const PictureReadOptions& options = {}, QString* error = nullptr);

// Whether `bytes` begin as a picture in `format` does (named as for
// readPictureData), without decoding them: what a drop takes while its
// source still holds the data, to be read later.
bool isPictureData(const QByteArray& bytes, const QByteArray& format);

// A picture from an image already in memory (the clipboard's bitmap a Qt
// program put there), averaged as a decoded file is.
std::optional<tile::Picture> pictureFromImage(const QImage& image, const PictureReadOptions& options = {});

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
