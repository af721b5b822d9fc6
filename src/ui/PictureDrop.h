// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "picture/PictureReadOptions.h"
#include "tile/Raster.h"

#include <QByteArray>
#include <QImage>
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

    // A drag's image data, as it is taken while the drop is handled (the
    // source holds it only then); read later, anywhere.
    struct ImageData {
        QByteArray encoded; // a picture file's bytes
        QString type; // their MIME type
        QImage image; // or Qt's own image (a drag within the program)

        bool isEmpty() const { return encoded.isEmpty() && image.isNull(); }
        // The picture, read as a pasted one is, in the format its type names
        // and within the limits of `options`; nothing when it cannot be read.
        std::optional<tile::Picture> decode(const picture::PictureReadOptions& options) const;
    };

    // The drag's image data: the bytes of the first format, lossless ones
    // first, that begin as a picture in the format the type names, else Qt's
    // own image; empty when there is neither.
    static ImageData imageData(const QMimeData* data);
};
