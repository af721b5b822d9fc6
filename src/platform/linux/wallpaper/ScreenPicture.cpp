// SPDX-License-Identifier: GPL-3.0-or-later
#include "ScreenPicture.h"

#include "files/ReplacingFile.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImageWriter>

#include <cstring>
#include <vector>

namespace platform {

namespace {
// Wider than three 5K screens side by side, and at most 256 MiB of pixels:
// beyond that nothing is allocated.
constexpr int kMaxSide = 16384;
constexpr qint64 kMaxPixels = 64 * 1024 * 1024;

int positiveModulo(int value, int modulus)
{
    const int rest = value % modulus;
    return rest < 0 ? rest + modulus : rest;
}
} // namespace

QImage tiledPicture(const QImage& tile, QSize size, QPoint shift)
{
    if (tile.isNull() || size.isEmpty() || size.width() > kMaxSide || size.height() > kMaxSide
        || qint64(size.width()) * size.height() > kMaxPixels)
        return {};
    const QImage source = tile.convertToFormat(QImage::Format_RGB32);
    QImage picture(size, QImage::Format_RGB32);
    if (picture.isNull())
        return {};
    const int tileWidth = source.width();
    const int tileHeight = source.height();
    const int startX = positiveModulo(shift.x(), tileWidth);
    const int startY = positiveModulo(shift.y(), tileHeight);
    // One row of the tile laid out across the width, copied into every row it falls on.
    std::vector<QRgb> row(static_cast<size_t>(size.width()));
    for (int tileRow = 0; tileRow < tileHeight; ++tileRow) {
        const auto* in = reinterpret_cast<const QRgb*>(source.constScanLine(tileRow));
        for (int x = 0, u = startX; x < size.width(); ++x) {
            row[static_cast<size_t>(x)] = in[u];
            if (++u == tileWidth)
                u = 0;
        }
        for (int y = positiveModulo(tileRow - startY, tileHeight); y < size.height(); y += tileHeight)
            std::memcpy(picture.scanLine(y), row.data(), row.size() * sizeof(QRgb));
    }
    return picture;
}

QString screenPicturePath(const QString& wallpaperPath)
{
    const QFileInfo wallpaper(wallpaperPath);
    return wallpaper.dir().filePath(wallpaper.completeBaseName() + QStringLiteral("-画面.png"));
}

bool writePngFile(const QImage& picture, const QString& path, QString* error)
{
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    // Qt's PNG writer takes 0–100. A repeated tile compresses well at 40: a
    // 3840 × 2160 tiling of a 100-pixel tile is about 380 KB, written in a
    // fifth of a second (the default gives 290 KB in a third).
    writer.setCompression(40);
    if (!writer.write(picture)) {
        if (error)
            *error = QStringLiteral("the PNG could not be made: %1").arg(writer.errorString());
        return false;
    }
    files::FileFailure failure;
    if (!files::replaceFile(path, encoded, &failure)) {
        if (error)
            *error = files::fileFailureReason(failure);
        return false;
    }
    return true;
}

} // namespace platform
