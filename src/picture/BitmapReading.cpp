// SPDX-License-Identifier: GPL-3.0-or-later
#include "BitmapReading.h"

#include "FileBytes.h"

#include <QIODevice>
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>

namespace picture {

namespace {

constexpr qint64 kFileHeaderBytes = 14;
// The largest info header (BITMAPV5HEADER).
constexpr qint64 kMaxInfoHeaderBytes = 124;

enum Compression : std::uint32_t {
    Rgb = 0,
    RunLength8 = 1,
    RunLength4 = 2,
    BitFields = 3,
    AlphaBitFields = 4
};

// Where a bitmap's pixel data lies, relative to the start of the bitmap,
// found as Qt's reader finds it, and how much the header says there is.
struct Layout {
    qint64 dataStart = 0;
    qint64 dataEnd = 0; // the end of what the device holds
    qint64 width = 0;
    qint64 rows = 0;
    qint64 rowBytes = 0; // uncompressed, padded to 4 bytes
    int bitsPerPixel = 0;
    std::uint32_t compression = Rgb;
};

// The layout of a bitmap of `size` bytes that begins with `b`, or nothing
// where Qt's reader refuses the headers itself (or they are no bitmap's).
std::optional<Layout> layoutOf(const QByteArray& b, qint64 size, bool fileHeader)
{
    const qint64 info = fileHeader ? kFileHeaderBytes : 0;
    if (b.size() < info + 16)
        return std::nullopt;
    Layout l;
    l.dataEnd = size;
    const std::uint32_t headerBytes = u32le(b, info);
    qint64 colourBytes = 4;
    std::uint32_t imageBytes = 0;
    std::uint32_t coloursUsed = 0;
    if (headerBytes == 40 || headerBytes == 64 || headerBytes == 108 || headerBytes == 124) {
        if (b.size() < info + 40)
            return std::nullopt;
        l.width = static_cast<std::int32_t>(u32le(b, info + 4));
        l.rows = std::abs(static_cast<qint64>(static_cast<std::int32_t>(u32le(b, info + 8))));
        l.bitsPerPixel = static_cast<int>(u16le(b, info + 14));
        l.compression = u32le(b, info + 16);
        imageBytes = u32le(b, info + 20);
        coloursUsed = u32le(b, info + 32);
    } else {
        // Qt takes any other header as the old one, with 16-bit sides.
        l.width = static_cast<std::int16_t>(u16le(b, info + 4));
        l.rows = std::abs(static_cast<qint64>(static_cast<std::int16_t>(u16le(b, info + 6))));
        l.bitsPerPixel = static_cast<int>(u16le(b, info + 10));
        colourBytes = 3;
    }
    if (l.width <= 0 || l.rows == 0 || l.width * l.rows > qint64 { 16384 } * 16384)
        return std::nullopt;
    const int bits = l.bitsPerPixel;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return std::nullopt;
    const bool bitFields = l.compression == BitFields || l.compression == AlphaBitFields;

    // After the info header come the masks (in a header too small to hold
    // them) and the colour table; the pixels start there or, where it is
    // further on, where the bitmap says they do.
    qint64 afterTable = info + headerBytes;
    if (headerBytes < 108 && bitFields && (bits == 16 || bits == 32))
        afterTable += l.compression == AlphaBitFields ? 16 : 12;
    if (bits <= 8) {
        const qint64 colours = coloursUsed ? coloursUsed : qint64 { 1 } << bits;
        if (colours > 256)
            return std::nullopt;
        afterTable += colours * colourBytes;
    }
    qint64 declaredStart = 0;
    if (fileHeader) {
        declaredStart = u32le(b, 10);
    } else if (imageBytes > 0 && imageBytes < size) {
        // Without a file header Qt takes the pixels to be the last
        // biSizeImage bytes (masks may follow even a small header).
        declaredStart = size - imageBytes;
    } else {
        // Otherwise right after the info header, and the masks when the
        // pixels have bit fields, whatever the header holds itself.
        declaredStart = headerBytes;
        if (bits == 16 || bits == 32)
            declaredStart += l.compression == BitFields ? 12 : l.compression == AlphaBitFields ? 16 : 0;
    }
    l.dataStart = std::max(declaredStart, afterTable);
    l.rowBytes = (l.width * bits + 31) / 32 * 4;
    return l;
}

bool runLength(const Layout& l)
{
    return (l.compression == RunLength8 && l.bitsPerPixel == 8)
        || (l.compression == RunLength4 && l.bitsPerPixel == 4);
}

// Whether a run-length encoding's codes (`codes`, `length` bytes) reach its
// last row or its end-of-bitmap code before they end.
bool codesComplete(const uchar* codes, qint64 length, const Layout& l)
{
    const bool four = l.bitsPerPixel == 4;
    qint64 at = 0;
    qint64 row = 0;
    while (row < l.rows) {
        if (at + 2 > length)
            return false;
        const unsigned count = codes[at];
        const unsigned value = codes[at + 1];
        at += 2;
        if (count > 0) // a run of one colour
            continue;
        if (value == 0) { // end of line
            ++row;
        } else if (value == 1) { // end of bitmap
            return true;
        } else if (value == 2) { // a jump: two more bytes
            if (at + 2 > length)
                return false;
            row += codes[at + 1];
            at += 2;
        } else { // `value` pixels as they are, padded to a 16-bit word
            qint64 bytes = four ? (value + 1) / 2 : value;
            bytes += bytes & 1;
            if (at + bytes > length)
                return false;
            at += bytes;
        }
    }
    return true;
}

// Decodes a run-length encoded bitmap twice, into pictures filled with
// different indices beforehand (Qt's reader decodes into a picture of the
// right size and format it is given): a pixel that differs was never
// written, and becomes transparent.
QImage readRunLength(QImageReader& reader, QIODevice& device, qint64 start, const Layout& l)
{
    const QByteArray format = reader.format();
    const QSize size(static_cast<int>(l.width), static_cast<int>(l.rows));
    QImage first(size, QImage::Format_Indexed8);
    QImage second(size, QImage::Format_Indexed8);
    if (first.isNull() || second.isNull())
        return {};
    first.fill(0);
    second.fill(255);
    if (!reader.read(&first) || !device.seek(start))
        return {};
    QImageReader again(&device, format);
    again.setDecideFormatFromContent(false);
    if (!again.read(&second) || first.size() != size || first.format() != QImage::Format_Indexed8
        || second.size() != size || second.format() != QImage::Format_Indexed8)
        return {};

    bool skipped = false;
    for (int y = 0; y < size.height() && !skipped; ++y)
        skipped = !std::equal(
            first.constScanLine(y), first.constScanLine(y) + size.width(), second.constScanLine(y));
    if (!skipped)
        return first;
    QImage picture = first.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < size.height(); ++y) {
        const uchar* a = first.constScanLine(y);
        const uchar* b = second.constScanLine(y);
        auto* out = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            if (a[x] != b[x])
                out[x] = qRgba(0, 0, 0, 0);
        }
    }
    return picture;
}

} // namespace

QImage readBitmap(QImageReader& reader, qint64 start)
{
    QIODevice* device = reader.device();
    if (!device || device->isSequential())
        return reader.read();
    // Looked at from its start; the reader then goes on where it was.
    const qint64 now = device->pos();
    QByteArray head;
    if (device->seek(start))
        head = device->read(kFileHeaderBytes + kMaxInfoHeaderBytes);
    const bool file = head.startsWith("BM");
    const std::optional<Layout> layout
        = file || reader.format() == "dib" ? layoutOf(head, device->size() - start, file) : std::nullopt;
    if (!layout) {
        // No bitmap, or one Qt's reader refuses itself.
        return device->seek(now) ? reader.read() : QImage();
    }
    const Layout& l = *layout;
    const qint64 available = std::max<qint64>(l.dataEnd - l.dataStart, 0);
    if (runLength(l)) {
        QByteArray codes;
        if (device->seek(start + l.dataStart))
            codes = device->read(available);
        if (!device->seek(now) || codes.size() != available
            || !codesComplete(reinterpret_cast<const uchar*>(codes.constData()), codes.size(), l))
            return {};
        codes = QByteArray();
        return readRunLength(reader, *device, start, l);
    }
    if (!device->seek(now))
        return {};
    if ((l.compression == Rgb || l.compression == BitFields || l.compression == AlphaBitFields)
        && available < l.rowBytes * l.rows)
        return {};
    return reader.read();
}

} // namespace picture
