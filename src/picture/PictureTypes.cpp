// SPDX-License-Identifier: GPL-3.0-or-later
#include "PictureTypes.h"

#include "PictureFile.h"

#include <QImageReader>

#include <algorithm>
#include <cstdint>

namespace picture {

namespace {

// Preferred first: lossless, then the bitmap family, then the rest.
int preference(const QString& lowerType)
{
    static const QStringList order { QStringLiteral("image/png"), QStringLiteral("image/bmp"),
        QStringLiteral("image/x-bmp"), QStringLiteral("image/x-ms-bmp"), QStringLiteral("image/x-win-bitmap"),
        QStringLiteral("image/x-portable-pixmap"), QStringLiteral("image/ppm"), QStringLiteral("image/gif"),
        QStringLiteral("image/jpeg") };
    const qsizetype i = order.indexOf(lowerType);
    return i < 0 ? static_cast<int>(order.size()) : static_cast<int>(i);
}

// The decoder's name for an image MIME type.
QByteArray decoderFormat(const QString& lowerType)
{
    if (lowerType.contains(QLatin1String("bmp")) || lowerType == QLatin1String("image/x-win-bitmap"))
        return "bmp";
    if (lowerType == QLatin1String("image/x-portable-pixmap"))
        return "ppm";
    QByteArray sub = lowerType.mid(6).toLatin1(); // after "image/"
    if (sub.startsWith("x-"))
        sub = sub.mid(2);
    return sub;
}

bool decodable(const QString& lowerType)
{
    if (!lowerType.startsWith(QLatin1String("image/")))
        return false;
    // The formats the program's own readers read, whatever plug-ins Qt has.
    static const QList<QByteArray> own { "png", "jpeg", "jpg", "webp", "tiff", "tif" };
    if (own.contains(decoderFormat(lowerType)))
        return true;
    static const QList<QByteArray> mimeTypes = QImageReader::supportedMimeTypes();
    static const QList<QByteArray> formats = QImageReader::supportedImageFormats();
    return mimeTypes.contains(lowerType.toLatin1()) || formats.contains(decoderFormat(lowerType));
}

} // namespace

QStringList readableImageTypes(const QStringList& offered)
{
    QStringList readable;
    for (const QString& type : offered) {
        const QString lower = type.toLower();
        if (decodable(lower) && !readable.contains(type))
            readable.append(type);
    }
    std::stable_sort(readable.begin(), readable.end(),
        [](const QString& a, const QString& b) { return preference(a.toLower()) < preference(b.toLower()); });
    return readable;
}

qint64 maxEncodedPictureBytes()
{
    // Three quarters of the pixel limit: every pixel the limit allows at 24
    // bits, as an uncompressed picture holds it (compressed ones need less),
    // and 1 MiB for headers and a colour profile.
    return PictureReadOptions {}.maxPictureBytes / 4 * 3 + (std::int64_t { 1 } << 20);
}

std::optional<tile::Picture> readPictureOfType(
    const QByteArray& bytes, const QString& type, const PictureReadOptions& options)
{
    // A Qt program's own image type comes encoded as PNG.
    const QString lower = type.toLower();
    return readPictureData(bytes, lower == kQtImageType ? QByteArray("png") : decoderFormat(lower), options);
}

bool isPictureOfType(const QByteArray& bytes, const QString& type)
{
    const QString lower = type.toLower();
    return isPictureData(bytes, lower == kQtImageType ? QByteArray("png") : decoderFormat(lower));
}

} // namespace picture
