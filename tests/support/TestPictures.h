// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tile/Raster.h"
#include "tile/Surface.h"

#include <QColor>
#include <QImage>
#include <QString>
#include <QStringList>

namespace platform {
class Clipboard;
}

// Small pictures made on the fly, so tests need no data files.
namespace testpictures {

// Every pixel differs from its neighbours and none is grey: red grows to the
// right, green downwards, blue with both.
QImage gradient(int width, int height);

// One colour all over.
QImage solid(int width, int height, const QColor& colour);

// Writes `image` as `folder`/`name` in `format` ("bmp", "gif", "jpg", "png")
// and returns the full path; an empty path when it could not be written.
// GIF, which Qt reads but does not write, goes through gif().
QString write(const QString& folder, const QString& name, const QImage& image, const char* format);

// The bytes of `image` as a file in `format` ("bmp", "png", "jpg") would
// hold them, made in memory.
QByteArray encoded(const QImage& image, const char* format);

// A black-and-white BMP file of `width` x `height`, one bit a pixel: small
// on the clipboard or in a drag, four bytes a pixel once decoded to colour.
QByteArray monochromeBmp(int width, int height);

// A GIF file of `image` with its colours reduced to a 6 x 6 x 6 cube.
QByteArray gif(const QImage& image);

// Writes `bytes` as `folder`/`name` and returns the full path.
QString writeBytes(const QString& folder, const QString& name, const QByteArray& bytes);

// A picture with the traits of a photo: smooth shading, fine noise and a few
// hard edges. Deterministic.
QImage photoLike(int width, int height);

// A raster whose every pixel differs from its neighbours.
tile::Raster patterned(int width, int height);

// A working tile like the main window's (2-pixel border, a light grey
// background) whose every pixel tells where it is, so a misplaced copy shows.
tile::Surface patternTile(int width, int height, int blue = 0x5A);

// A raster's pixels as an image (a copy).
QImage toImage(const tile::Raster& raster);

// What `clipboard`'s picture() gives for `formats`, read at full size, as an
// image; a null one for nothing.
QImage pasted(platform::Clipboard& clipboard, const QStringList& formats);

} // namespace testpictures
