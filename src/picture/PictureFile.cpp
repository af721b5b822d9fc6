// SPDX-License-Identifier: GPL-3.0-or-later
#include "PictureFile.h"

#include "JpegDecoder.h"
#include "ReplacingFile.h"

#include <QFile>
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <vector>

namespace platform {

namespace {

enum class PictureFormat { Unknown, Bmp, Gif, Jpeg };

// What the first bytes of the file say it is, and the size it declares.
struct Header {
    PictureFormat format = PictureFormat::Unknown;
    std::int64_t width = 0;
    std::int64_t height = 0;
};

unsigned u16le(const QByteArray& b, int at)
{
    return static_cast<unsigned char>(b[at])
        | static_cast<unsigned>(static_cast<unsigned char>(b[at + 1])) << 8;
}

std::int32_t i32le(const QByteArray& b, int at)
{
    const std::uint32_t v = u16le(b, at) | static_cast<std::uint32_t>(u16le(b, at + 2)) << 16;
    return static_cast<std::int32_t>(v);
}

Header readHeader(QIODevice& device)
{
    const QByteArray b = device.peek(26);
    Header h;
    if (b.size() >= 2 && static_cast<unsigned char>(b[0]) == 0xFF
        && static_cast<unsigned char>(b[1]) == 0xD8) {
        // The start-of-image marker; the decoder finds the next marker itself
        // and reads the size.
        h.format = PictureFormat::Jpeg;
    } else if (b.size() >= 10 && (b.startsWith("GIF87a") || b.startsWith("GIF89a"))) {
        h.format = PictureFormat::Gif;
        h.width = u16le(b, 6); // the logical screen, which the first frame is drawn on
        h.height = u16le(b, 8);
    } else if (b.size() >= 26 && b.startsWith("BM")) {
        h.format = PictureFormat::Bmp;
        if (i32le(b, 14) == 12) { // OS/2 BITMAPCOREHEADER: 16-bit sides
            h.width = u16le(b, 18);
            h.height = u16le(b, 20);
        } else {
            // A negative height is a top-down bitmap of that many rows.
            h.width = std::abs(static_cast<std::int64_t>(i32le(b, 18)));
            h.height = std::abs(static_cast<std::int64_t>(i32le(b, 22)));
        }
    }
    return h;
}

std::optional<tile::Picture> refuse(QString* error, const QString& reason)
{
    if (error)
        *error = reason;
    return std::nullopt;
}

bool tooLarge(std::int64_t width, std::int64_t height, const PictureReadOptions& options)
{
    return width * height * 4 > options.maxPictureBytes;
}

QString tooLargeReason(std::int64_t width, std::int64_t height, const PictureReadOptions& options)
{
    return QStringLiteral("declares %1 x %2 pixels, more than %3 MiB decoded")
        .arg(width)
        .arg(height)
        .arg(options.maxPictureBytes >> 20);
}

bool hasTransparentPixel(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        if (std::any_of(row, row + image.width(), [](QRgb p) { return qAlpha(p) != 255; }))
            return true;
    }
    return false;
}

// Wraps an image that nobody else shares, without copying its pixels.
std::optional<tile::Picture> pictureFromOwnedImage(QImage image)
{
    if (image.isNull())
        return std::nullopt;
    bool alpha = image.hasAlphaChannel();
    image.convertTo(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (image.isNull())
        return std::nullopt;
    // An alpha channel that is opaque everywhere needs no compositing.
    if (alpha && !hasTransparentPixel(image))
        alpha = false;
    auto owned = std::make_shared<QImage>(std::move(image));
    // bits() copies the pixels if the image is still shared, so the raster
    // is the only writer of its memory.
    auto* pixels = reinterpret_cast<tile::Pixel*>(owned->bits());
    if (!pixels)
        return std::nullopt;
    const int width = owned->width();
    const int height = owned->height();
    tile::Raster raster(width, height, owned->bytesPerLine() / 4, pixels, owned);
    raster.setHasAlpha(alpha);
    return tile::Picture { width, height, raster };
}

std::optional<tile::Picture> readWithQt(
    QIODevice& device, const char* format, const PictureReadOptions& options, QString* error)
{
    QImage image;
    {
        QImageReader reader(&device, format);
        reader.setDecideFormatFromContent(false);
        // Qt's own allocation limit, in MiB (0 would mean none): a second
        // guard behind the declared-size check.
        const auto mib = std::clamp<std::int64_t>(
            (options.maxPictureBytes + (1 << 20) - 1) >> 20, 1, std::numeric_limits<int>::max());
        reader.setAllocationLimit(static_cast<int>(mib));
        image = reader.read();
        if (image.isNull())
            return refuse(error, reader.errorString());
        // The GIF reader keeps the frame it decoded: it must be gone before
        // the pixels are wrapped, or wrapping them would copy them.
    }
    return pictureFromOwnedImage(std::move(image));
}

} // namespace

std::optional<tile::Picture> readPictureFile(
    const QString& path, const PictureReadOptions& options, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return refuse(error, file.errorString());
    const Header header = readHeader(file);
    if (header.format != PictureFormat::Jpeg && tooLarge(header.width, header.height, options))
        return refuse(error, tooLargeReason(header.width, header.height, options));
    std::optional<tile::Picture> picture;
    switch (header.format) {
    case PictureFormat::Jpeg:
        picture = decodeJpeg(file, options, error);
        break;
    case PictureFormat::Gif:
        picture = readWithQt(file, "gif", options, error);
        break;
    case PictureFormat::Bmp:
        picture = readWithQt(file, "bmp", options, error);
        break;
    case PictureFormat::Unknown:
        return refuse(error, QStringLiteral("not a BMP, GIF or JPEG file"));
    }
    if (picture && !picture->isValid())
        return refuse(error, QStringLiteral("no pixels"));
    return picture;
}

std::optional<tile::Picture> pictureFromImage(const QImage& image)
{
    return pictureFromOwnedImage(image);
}

namespace {

constexpr int kBmpHeaderBytes = 14 + 40;
constexpr std::uint32_t kPixelsPerMetre = 3780; // 96 dots per inch

void putU16(char*& p, std::uint32_t v)
{
    *p++ = static_cast<char>(v & 0xFF);
    *p++ = static_cast<char>((v >> 8) & 0xFF);
}

void putU32(char*& p, std::uint32_t v)
{
    putU16(p, v & 0xFFFF);
    putU16(p, v >> 16);
}

bool failWrite(QString* error, const QString& reason)
{
    if (error)
        *error = reason;
    return false;
}

} // namespace

bool writeBmpFile(const tile::Raster& raster, const QString& path, QString* error)
{
    if (raster.isEmpty())
        return failWrite(error, QStringLiteral("保存する画像がありません。"));
    const int width = raster.width();
    const int height = raster.height();
    const std::int64_t rowBytes = (static_cast<std::int64_t>(width) * 3 + 3) & ~std::int64_t { 3 };
    const std::int64_t imageBytes = rowBytes * height;
    if (imageBytes + kBmpHeaderBytes > std::numeric_limits<std::uint32_t>::max())
        return failWrite(error, QStringLiteral("画像が大きすぎてBMPファイルにできません。"));

    ReplacingFile file(path);
    if (!file.open())
        return failWrite(error, fileFailureReason(file.failure()));

    std::array<char, kBmpHeaderBytes> header {};
    char* p = header.data();
    *p++ = 'B';
    *p++ = 'M';
    putU32(p, static_cast<std::uint32_t>(imageBytes + kBmpHeaderBytes));
    putU32(p, 0); // reserved
    putU32(p, kBmpHeaderBytes); // where the pixels start
    putU32(p, 40); // BITMAPINFOHEADER
    putU32(p, static_cast<std::uint32_t>(width));
    putU32(p, static_cast<std::uint32_t>(height)); // positive: bottom row first
    putU16(p, 1); // planes
    putU16(p, 24); // bits a pixel
    putU32(p, 0); // BI_RGB, uncompressed
    putU32(p, static_cast<std::uint32_t>(imageBytes));
    putU32(p, kPixelsPerMetre);
    putU32(p, kPixelsPerMetre);
    putU32(p, 0); // colours used
    putU32(p, 0); // colours important
    bool written = file.write(header.data(), kBmpHeaderBytes);

    std::vector<char> row(static_cast<std::size_t>(rowBytes), 0);
    for (int y = height - 1; written && y >= 0; --y) {
        const tile::Pixel* in = raster.row(y);
        char* out = row.data();
        for (int x = 0; x < width; ++x) {
            *out++ = static_cast<char>(tile::blueOf(in[x]));
            *out++ = static_cast<char>(tile::greenOf(in[x]));
            *out++ = static_cast<char>(tile::redOf(in[x]));
        }
        written = file.write(row.data(), rowBytes);
    }
    if (!written || !file.commit())
        return failWrite(error, fileFailureReason(file.failure()));
    return true;
}

} // namespace platform
