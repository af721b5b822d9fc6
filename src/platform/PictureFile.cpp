// SPDX-License-Identifier: GPL-3.0-or-later
#include "PictureFile.h"

#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>

#include <memory>

namespace platform {

// Moves pictures between files and 32-bit rasters through QImage. Reading decodes a file and
// passes the image to pictureFromImage, which also turns a failed decode (a null image) into
// nothing; writing views the raster's rows as an image and saves that as BMP.
std::optional<tile::Picture> pictureFromImage(const QImage& image)
{
    if (image.isNull())
        return std::nullopt;
    const bool alpha = image.hasAlphaChannel();
    auto owned = std::make_shared<QImage>(image.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32));
    if (owned->isNull())
        return std::nullopt;
    // bits() detaches from the caller's image, so these pixels are the raster's own. The stride
    // counts pixels: 400 bytes a line give 100.
    tile::Raster raster(owned->width(), owned->height(), owned->bytesPerLine() / 4,
                        reinterpret_cast<tile::Pixel*>(owned->bits()), owned);
    raster.setHasAlpha(alpha);
    return tile::Picture { owned->width(), owned->height(), raster };
}

std::optional<tile::Picture> readPictureFile(const QString& path, int, int)
{
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    return pictureFromImage(reader.read());
}

bool writeBmpFile(const tile::Raster& raster, const QString& path, QString* error)
{
    // Borrows the raster's memory without copying; RGB32 ignores the alpha byte.
    const QImage image(reinterpret_cast<const uchar*>(raster.row(0)), raster.width(), raster.height(),
                       static_cast<qsizetype>(raster.stride() * 4), QImage::Format_RGB32);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    QImageWriter writer(&file, "bmp");
    if (!writer.write(image)) {
        if (error)
            *error = writer.errorString();
        file.cancelWriting();
        return false;
    }
    // Only commit() replaces an existing file; the earlier returns leave it as it was.
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace platform
