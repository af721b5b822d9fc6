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

PictureDrop::ImageData PictureDrop::imageData(const QMimeData* data)
{
    if (!data)
        return {};
    const QStringList formats = data->formats();
    for (const QString& type : platform::QtClipboard::readableImageFormats(formats)) {
        QByteArray bytes = data->data(type);
        if (platform::QtClipboard::recognised(bytes, type))
            return { std::move(bytes), type, QImage() };
    }
    if (formats.contains(kQtImage))
        return { QByteArray(), QString(), qvariant_cast<QImage>(data->imageData()) };
    return {};
}

std::optional<tile::Picture> PictureDrop::ImageData::decode(const platform::PictureReadOptions& options) const
{
    if (encoded.isEmpty())
        return platform::pictureFromImage(image, options);
    return platform::QtClipboard::decode(encoded, type, options);
}
