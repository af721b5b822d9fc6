// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "picture/PictureReadOptions.h"
#include "tile/Raster.h"

#include <QString>

#include <optional>

class QMimeData;

// What a drag brings to the main window, judged from its data: a picture
// file (a file manager's drag: a text/uri-list with a local file), image
// data without a file (from a browser or an image editor), or nothing the
// window takes.
struct PictureDrop {
    enum class Kind { None, File, Image };

    Kind kind = Kind::None;
    // For a file: the first local file of the drag that is not a folder, as
    // a full native path.
    QString path;

    static PictureDrop of(const QMimeData* data);

    // The picture in the drag's image data, tried format by format, lossless
    // ones first, each read as a pasted one is; nothing when none can be
    // read, also when the picture passes the limits of `options`.
    static std::optional<tile::Picture> picture(
        const QMimeData* data, const platform::PictureReadOptions& options);
};
