// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "PictureReadOptions.h"
#include "tile/Raster.h"

#include <QString>

#include <optional>

class QIODevice;

namespace picture {

// Reads the PNG that `device` holds from its start: every bit depth and
// colour type, a palette with its transparency, 16-bit samples, interlaced
// pictures, and of an animated PNG the picture its IDAT chunks hold (the
// first frame, or the picture shown where animation is not). The rows are
// inflated as they are read (ISA-L) and go straight into a
// TileSourceAccumulator, turned upright by an eXIf orientation before the
// pixel data; nothing as large as the picture is held. Ancillary chunks
// (text, colour profiles, animation frames, ...) are passed over unread:
// their pixels are those of the file, as Qt shows them. Every chunk is checked
// against what the file still holds, the critical ones and the pixel data
// against their checksums. Returns nothing, with a one-sentence Japanese
// reason in `error`, for a file that is not a whole, sound PNG, or whose
// reading would need more memory than `options` allow (counted before any of
// it is allocated).
std::optional<tile::Picture> readPng(QIODevice& device, const PictureReadOptions& options, QString* error);

} // namespace picture
