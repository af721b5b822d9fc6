// SPDX-License-Identifier: GPL-3.0-or-later
#include "PictureDrop.h"

#include "FileUrls.h"
#include "picture/PictureFile.h"
#include "platform/QtClipboard.h"

#include <QFileInfo>
#include <QImage>
#include <QMimeData>

namespace {

// Qt's own image type, for an image that Qt converts itself (a drag from a
// Qt program).
const QString kQtImage = QStringLiteral("application/x-qt-image");

} // namespace

PictureDrop PictureDrop::of(const QMimeData* data)
{
    if (!data)
        return {};
    if (data->hasUrls()) {
        for (const QUrl& url : data->urls()) {
            const QString path = fileurls::localFile(url);
            if (!path.isEmpty() && !QFileInfo(path).isDir())
                return { Kind::File, path };
        }
    }
    const QStringList formats = data->formats();
    if (!platform::QtClipboard::readableImageFormats(formats).isEmpty() || formats.contains(kQtImage))
        return { Kind::Image, QString() };
    return {};
}

std::optional<tile::Picture> PictureDrop::picture(
    const QMimeData* data, const platform::PictureReadOptions& options)
{
    if (!data)
        return std::nullopt;
    const QStringList formats = data->formats();
    for (const QString& type : platform::QtClipboard::readableImageFormats(formats)) {
        // As a pasted picture: in the format its type names, within the same limits.
        if (auto picture = platform::QtClipboard::decode(data->data(type), type, options))
            return picture;
    }
    if (formats.contains(kQtImage))
        return platform::pictureFromImage(qvariant_cast<QImage>(data->imageData()), options);
    return std::nullopt;
}
