// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "PictureReadOptions.h"
#include "tile/Raster.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// Pictures that come as data of a MIME type (pasted or dropped) rather than
// as a file: which of the types offered can be read, and reading them as a
// picture file is read.
namespace picture {

// Qt's own in-process image type: offered when a Qt program put a QImage on
// the clipboard or in a drag, and on Windows for a device-independent
// bitmap. Its data comes encoded as PNG.
inline const QString kQtImageType = QStringLiteral("application/x-qt-image");

// The image types of `offered` that can be decoded, in the order they are
// best tried: lossless ones first.
QStringList readableImageTypes(const QStringList& offered);

// The most bytes an encoded picture may come in: what the pixel limit allows
// an opaque picture, stored uncompressed at 24 bits. Reading from a source
// that sends more stops there, which keeps the program under 300 MiB
// whatever the source sends.
qint64 maxEncodedPictureBytes();

// `bytes` read as the picture `type` (a MIME type) says they are, as a
// picture file is read: nothing when they are in another format, cannot be
// decoded, or would pass the limits of `options`.
std::optional<tile::Picture> readPictureOfType(
    const QByteArray& bytes, const QString& type, const PictureReadOptions& options);

// Whether `bytes` begin as the picture `type` says they are: what
// readPictureOfType() can be expected to read. Nothing is decoded.
bool isPictureOfType(const QByteArray& bytes, const QString& type);

} // namespace picture
