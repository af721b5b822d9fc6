// SPDX-License-Identifier: GPL-3.0-or-later
#include "QtClipboard.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImageReader>
#include <QMimeData>

#include <algorithm>

namespace platform {

namespace {

// Qt's own in-process image type: present when a Qt program put a QImage
// on the clipboard, and on Windows for a device-independent bitmap.
const QString kQtImage = QStringLiteral("application/x-qt-image");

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
    static const QList<QByteArray> mimeTypes = QImageReader::supportedMimeTypes();
    static const QList<QByteArray> formats = QImageReader::supportedImageFormats();
    return mimeTypes.contains(lowerType.toLatin1()) || formats.contains(decoderFormat(lowerType));
}

} // namespace

QStringList QtClipboard::formats()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data ? data->formats() : QStringList();
}

QByteArray QtClipboard::data(const QString& format)
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data ? data->data(format) : QByteArray();
}

QStringList QtClipboard::readableImageFormats(const QStringList& offered)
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

QImage QtClipboard::image(const QStringList& offered)
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data)
        return {};
    for (const QString& type : readableImageFormats(offered)) {
        // One request per format; an owner that sends nothing for the first
        // one will not answer the others either.
        const QByteArray bytes = data->data(type);
        if (bytes.isEmpty())
            return {};
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        // The reader keeps to Qt's allocation limit: an oversized picture
        // reads as null instead of exhausting memory.
        QImageReader reader(&buffer, decoderFormat(type.toLower()));
        reader.setDecideFormatFromContent(true);
        QImage image = reader.read();
        if (!image.isNull())
            return image;
    }
    // Only Qt's in-process image: the clipboard converts it itself.
    if (offered.contains(kQtImage))
        return qvariant_cast<QImage>(data->imageData());
    return {};
}

} // namespace platform
