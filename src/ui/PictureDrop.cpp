// SPDX-License-Identifier: GPL-3.0-or-later
#include "PictureDrop.h"

#include "FileUrls.h"
#include "picture/PictureFile.h"
#include "picture/PictureTypes.h"

#include <QFileInfo>
#include <QImage>
#include <QMimeData>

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
    if (!platform::readableImageTypes(formats).isEmpty() || formats.contains(platform::kQtImageType))
        return { Kind::Image, QString() };
    return {};
}

PictureDrop::ImageData PictureDrop::imageData(const QMimeData* data)
{
    if (!data)
        return {};
    const QStringList formats = data->formats();
    for (const QString& type : platform::readableImageTypes(formats)) {
        QByteArray bytes = data->data(type);
        if (platform::isPictureOfType(bytes, type))
            return { std::move(bytes), type, QImage() };
    }
    if (formats.contains(platform::kQtImageType))
        return { QByteArray(), QString(), qvariant_cast<QImage>(data->imageData()) };
    return {};
}

std::optional<tile::Picture> PictureDrop::ImageData::decode(const platform::PictureReadOptions& options) const
{
    if (encoded.isEmpty())
        return platform::pictureFromImage(image, options);
    return platform::readPictureOfType(encoded, type, options);
}
