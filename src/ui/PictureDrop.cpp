// SPDX-License-Identifier: GPL-3.0-or-later
#include "PictureDrop.h"

#include "FileUrls.h"
#include "picture/PictureFile.h"
#include "picture/PictureTypes.h"

#include <QFileInfo>
#include <QImage>
#include <QMimeData>

// Sorts a drag by what it carries and takes out its image data. of() judges by URLs and format
// names, a file winning over image data; imageData() fetches the data during the drop, and
// decode() later works from what was fetched, without the drag.
PictureDrop PictureDrop::of(const QMimeData* data)
{
    if (!data)
        return {};
    if (data->hasUrls()) {
        // A drag of folders or remote URLs alone falls through to the image test below.
        for (const QUrl& url : data->urls()) {
            const QString path = fileurls::localFile(url);
            if (!path.isEmpty() && !QFileInfo(path).isDir())
                return { Kind::File, path };
        }
    }
    const QStringList formats = data->formats();
    if (!picture::readableImageTypes(formats).isEmpty() || formats.contains(picture::kQtImageType))
        return { Kind::Image, QString() };
    return {};
}

PictureDrop::ImageData PictureDrop::imageData(const QMimeData* data)
{
    if (!data)
        return {};
    const QStringList formats = data->formats();
    for (const QString& type : picture::readableImageTypes(formats)) {
        QByteArray bytes = data->data(type);
        // A format whose bytes do not match its type is passed over for the next one.
        if (picture::isPictureOfType(bytes, type))
            return { std::move(bytes), type, QImage() };
    }
    if (formats.contains(picture::kQtImageType))
        return { QByteArray(), QString(), qvariant_cast<QImage>(data->imageData()) };
    return {};
}

std::optional<tile::Picture> PictureDrop::ImageData::decode(const picture::PictureReadOptions& options) const
{
    // No bytes means that Qt's own image was taken, or nothing at all.
    if (encoded.isEmpty())
        return picture::pictureFromImage(image, options);
    return picture::readPictureOfType(encoded, type, options);
}
