// SPDX-License-Identifier: GPL-3.0-or-later
#include "TestPictures.h"

#include <QDir>
#include <QFile>

namespace testpictures {

QImage gradient(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y,
                qRgb(20 + (x * 200) / std::max(1, width - 1), 10 + (y * 150) / std::max(1, height - 1),
                    (x * 31 + y * 17) & 0xFF));
    return image;
}

QImage solid(int width, int height, const QColor& colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

QString write(const QString& folder, const QString& name, const QImage& image, const char* format)
{
    const QString path = QDir(folder).filePath(name);
    return image.save(path, format) ? path : QString();
}

QString writeBytes(const QString& folder, const QString& name, const QByteArray& bytes)
{
    const QString path = QDir(folder).filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return path;
}

QImage toImage(const tile::Raster& raster)
{
    if (raster.isEmpty())
        return {};
    const QImage view(reinterpret_cast<const uchar*>(raster.row(0)), raster.width(), raster.height(),
        static_cast<qsizetype>(raster.stride() * 4), QImage::Format_RGB32);
    return view.copy();
}

} // namespace testpictures
