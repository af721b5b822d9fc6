// SPDX-License-Identifier: GPL-3.0-or-later
#include "PictureFile.h"

#include "BitmapReading.h"
#include "ExifOrientation.h"
#include "FileBytes.h"
#include "JpegDecoder.h"
#include "PictureOrientation.h"
#include "PictureReasons.h"
#include "PngReader.h"
#include "TileSourceAccumulator.h"
#include "files/RegularFile.h"
#ifdef TESSALO_STREAMING_WEBP_TIFF
#include "TiffReader.h"
#include "WebpReader.h"
#endif

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>
#include <vector>

namespace picture {

#ifndef TESSALO_STREAMING_PNG
std::optional<tile::Picture> readPng(QIODevice&, const PictureReadOptions&, QString*)
{
    return std::nullopt;
}
#endif

namespace {

// Other: a format only Qt's reader for it knows (a pasted PPM, ...); Dib: a
// BMP without its file header.
enum class PictureFormat { Unknown, Bmp, Dib, Gif, Jpeg, Png, Webp, Tiff, Other };

#ifdef TESSALO_STREAMING_PNG
constexpr bool kStreamingPng = true;
#else
// Built without ISA-L: PNG through Qt's reader.
constexpr bool kStreamingPng = false;
#endif

#ifdef TESSALO_STREAMING_WEBP_TIFF
constexpr bool kStreamingWebpTiff = true;
#else
// Built without libwebp and libtiff: WebP and TIFF through Qt's readers.
constexpr bool kStreamingWebpTiff = false;
std::optional<tile::Picture> readWebp(QIODevice&, const PictureReadOptions&, QString*)
{
    return std::nullopt;
}
std::optional<tile::Picture> readTiff(QIODevice&, const PictureReadOptions&, QString*)
{
    return std::nullopt;
}
#endif

// What the first bytes of the file say it is, and the size it declares.
struct Header {
    PictureFormat format = PictureFormat::Unknown;
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    std::uint64_t bytesPerPixel = 4; // what the decoder makes of a pixel
    bool malformed = false; // the header itself is cut short or contradicts itself
    int orientation = 1; // Exif orientation, where this code applies it
};

// Chunks and directory entries looked at before giving up: real files have
// a few dozen.
constexpr int kMaxStructures = 4096;
// The most of an Exif block that is read for its orientation.
constexpr std::uint32_t kMaxExifBytes = 1 << 16;
// No WebP picture has a longer side (a canvas could, but only by being
// transparent beyond it).
constexpr std::uint64_t kLargestWebpSide = 16384;

std::int32_t i32le(const QByteArray& b, qsizetype at)
{
    return static_cast<std::int32_t>(u32le(b, at));
}

std::uint64_t magnitude(std::int32_t v)
{
    return v < 0 ? std::uint64_t { 0 } - static_cast<std::uint64_t>(static_cast<std::int64_t>(v))
                 : static_cast<std::uint64_t>(v);
}

// The orientation in an Exif block, with or without its "Exif\0\0" prefix
// (PNG and WebP files store the TIFF structure alone).
int orientationOf(QByteArray exif)
{
    if (!exif.startsWith(QByteArray("Exif\0\0", 6)))
        exif.prepend(QByteArray("Exif\0\0", 6));
    return exifOrientation(
        reinterpret_cast<const unsigned char*>(exif.constData()), static_cast<std::size_t>(exif.size()));
}

void readPngHeader(QIODevice& device, const QByteArray& b, Header& h)
{
    h.format = PictureFormat::Png;
    if (kStreamingPng)
        return; // the reader reads everything itself
    if (b.size() < 26 || b.mid(12, 4) != "IHDR") {
        h.malformed = true;
        return;
    }
    h.width = u32be(b, 16);
    h.height = u32be(b, 20);
    h.bytesPerPixel = byteAt(b, 24) == 16 ? 8 : 4;
    // An eXIf chunk before the pixel data holds the orientation.
    std::uint64_t at = 8;
    for (int i = 0; i < kMaxStructures; ++i) {
        const QByteArray chunk = readAt(device, at, 8);
        if (chunk.isEmpty())
            return;
        const std::uint32_t length = u32be(chunk, 0);
        const QByteArray type = chunk.mid(4, 4);
        if (type == "IDAT" || type == "IEND")
            return;
        if (type == "eXIf") {
            if (length <= kMaxExifBytes)
                h.orientation = orientationOf(readAt(device, at + 8, length));
            return;
        }
        at += std::uint64_t { 12 } + length;
    }
}

void readWebpHeader(QIODevice& device, const QByteArray& b, Header& h)
{
    h.format = PictureFormat::Webp;
    const QByteArray first = b.mid(12, 4);
    // Up to the sides: a lossless header is the shortest (a 1 x 1 lossless
    // picture may take 28 bytes in all).
    if (b.size() < (first == "VP8L" ? 25 : 30)) {
        h.malformed = true;
        return;
    }
    if (first == "VP8 ") {
        if (byteAt(b, 23) != 0x9D || byteAt(b, 24) != 0x01 || byteAt(b, 25) != 0x2A)
            h.malformed = true;
        h.width = u16le(b, 26) & 0x3FFF;
        h.height = u16le(b, 28) & 0x3FFF;
    } else if (first == "VP8L") {
        const std::uint32_t bits = u32le(b, 21);
        h.width = (bits & 0x3FFF) + 1;
        h.height = ((bits >> 14) & 0x3FFF) + 1;
    } else if (first == "VP8X") {
        h.width = std::uint64_t { u24le(b, 24) } + 1;
        h.height = std::uint64_t { u24le(b, 27) } + 1;
        if (!(byteAt(b, 20) & 0x08)) // no Exif block
            return;
        // The Exif chunk usually follows the pixel data: hop over the chunks.
        const std::uint64_t end = std::uint64_t { u32le(b, 4) } + 8;
        std::uint64_t at = 12;
        for (int i = 0; i < kMaxStructures && at + 8 <= end; ++i) {
            const QByteArray chunk = readAt(device, at, 8);
            if (chunk.isEmpty())
                return;
            const std::uint32_t length = u32le(chunk, 4);
            if (chunk.left(4) == "EXIF") {
                if (length <= kMaxExifBytes)
                    h.orientation = orientationOf(readAt(device, at + 8, length));
                return;
            }
            at += std::uint64_t { 8 } + length + (length & 1);
        }
    } else {
        h.malformed = true;
    }
}

// The first directory of a TIFF file (classic or BigTIFF): its size and the
// depth of its samples. The orientation is left to Qt's reader.
void readTiffHeader(QIODevice& device, const QByteArray& b, Header& h)
{
    h.format = PictureFormat::Tiff;
    h.malformed = true;
    const bool big = byteAt(b, 0) == 'M';
    const auto u16 = [big](const QByteArray& d, qsizetype at) {
        return big ? (byteAt(d, at) << 8 | byteAt(d, at + 1)) : u16le(d, at);
    };
    const auto u32 = [big](const QByteArray& d, qsizetype at) { return big ? u32be(d, at) : u32le(d, at); };
    const auto u64 = [&](const QByteArray& d, qsizetype at) {
        const std::uint64_t a = u32(d, at), c = u32(d, at + 4);
        return big ? a << 32 | c : c << 32 | a;
    };
    const bool bigTiff = u16(b, 2) == 43;
    std::uint64_t directory = 0;
    if (bigTiff) {
        if (b.size() < 16 || u16(b, 4) != 8)
            return;
        directory = u64(b, 8);
    } else {
        directory = u32(b, 4);
    }
    if (directory > std::numeric_limits<std::uint64_t>::max() - 8)
        return;
    const QByteArray countBytes = readAt(device, directory, bigTiff ? 8 : 2);
    if (countBytes.isEmpty())
        return;
    const std::uint64_t count = bigTiff ? u64(countBytes, 0) : u16(countBytes, 0);
    const int entrySize = bigTiff ? 20 : 12;
    if (count == 0 || count > kMaxStructures)
        return;
    const QByteArray entries
        = readAt(device, directory + countBytes.size(), static_cast<qint64>(count) * entrySize);
    if (entries.isEmpty())
        return;
    bool haveWidth = false, haveHeight = false;
    std::uint64_t bits = 8;
    for (std::uint64_t i = 0; i < count; ++i) {
        const qsizetype e = static_cast<qsizetype>(i) * entrySize;
        const std::uint32_t tag = u16(entries, e);
        const std::uint32_t type = u16(entries, e + 2);
        const qsizetype value = e + (bigTiff ? 12 : 8);
        // The first value of a SHORT, LONG or LONG8 field; BitsPerSample may
        // list one value a sample elsewhere in the file, all the same in
        // what Qt reads.
        const std::uint64_t valueCount = bigTiff ? u64(entries, e + 4) : u32(entries, e + 4);
        const int size = type == 3 ? 2 : type == 4 ? 4 : type == 16 ? 8 : 0;
        if (size == 0 || valueCount == 0)
            continue;
        QByteArray field = entries.mid(value, bigTiff ? 8 : 4);
        if (valueCount > static_cast<std::uint64_t>(field.size() / size)) {
            field = readAt(device, bigTiff ? u64(field, 0) : u32(field, 0), size);
            if (field.isEmpty())
                return;
        }
        const std::uint64_t first = size == 2 ? u16(field, 0) : size == 4 ? u32(field, 0) : u64(field, 0);
        if (tag == 256) {
            h.width = first;
            haveWidth = true;
        } else if (tag == 257) {
            h.height = first;
            haveHeight = true;
        } else if (tag == 258) {
            bits = first;
        }
    }
    h.bytesPerPixel = bits <= 8 ? 4 : bits <= 16 ? 8 : 16;
    h.malformed = !haveWidth || !haveHeight;
}

// The logical screen a GIF's first frame is drawn on, as Qt's reader sizes
// it: a side the file gives as 0 is the first frame's extent on that side
// (a file of a few bytes can put a frame 65535 rows down a screen of no height).
void readGifScreen(QIODevice& device, const QByteArray& b, Header& h)
{
    h.width = u16le(b, 6);
    h.height = u16le(b, 8);
    if (h.width != 0 && h.height != 0)
        return;
    const std::uint32_t flags = byteAt(b, 10);
    std::uint64_t at = 13 + ((flags & 0x80) ? 3u << ((flags & 7) + 1) : 0u);
    for (int blocks = 0; blocks < kMaxStructures; ++blocks) {
        const QByteArray introducer = readAt(device, at, 1);
        if (introducer.isEmpty() || introducer[0] == ';')
            return;
        if (introducer[0] == ',') {
            const QByteArray frame = readAt(device, at + 1, 8);
            if (frame.isEmpty())
                return;
            if (h.width == 0)
                h.width = std::uint64_t { u16le(frame, 0) } + u16le(frame, 4);
            if (h.height == 0)
                h.height = std::uint64_t { u16le(frame, 2) } + u16le(frame, 6);
            return;
        }
        if (introducer[0] != '!')
            return;
        // An extension: its label, then sub-blocks up to an empty one.
        at += 2;
        for (;;) {
            const QByteArray size = readAt(device, at, 1);
            if (size.isEmpty())
                return;
            at += 1 + static_cast<unsigned char>(size[0]);
            if (size[0] == 0)
                break;
            if (++blocks >= kMaxStructures)
                return;
        }
    }
}

Header readHeader(QIODevice& device)
{
    const QByteArray b = device.peek(32);
    Header h;
    if (b.size() >= 2 && byteAt(b, 0) == 0xFF && byteAt(b, 1) == 0xD8) {
        // The start-of-image marker; the decoder finds the next marker itself
        // and reads the size.
        h.format = PictureFormat::Jpeg;
    } else if (b.startsWith("GIF87a") || b.startsWith("GIF89a")) {
        h.format = PictureFormat::Gif;
        h.malformed = b.size() < 10;
        if (!h.malformed)
            readGifScreen(device, b, h);
    } else if (b.startsWith("BM")) {
        h.format = PictureFormat::Bmp;
        h.malformed = b.size() < 26;
        if (h.malformed)
            return h;
        if (i32le(b, 14) == 12) { // OS/2 BITMAPCOREHEADER: 16-bit sides
            h.width = u16le(b, 18);
            h.height = u16le(b, 20);
        } else {
            // A negative height is a top-down bitmap of that many rows.
            h.width = magnitude(i32le(b, 18));
            h.height = magnitude(i32le(b, 22));
        }
    } else if (b.startsWith("\x89PNG\r\n\x1A\n")) {
        readPngHeader(device, b, h);
    } else if (b.startsWith("RIFF") && b.mid(8, 4) == "WEBP") {
        readWebpHeader(device, b, h);
    } else if (b.startsWith(QByteArray("II*\0", 4)) || b.startsWith(QByteArray("MM\0*", 4))
        || b.startsWith(QByteArray("II+\0", 4)) || b.startsWith(QByteArray("MM\0+", 4))) {
        readTiffHeader(device, b, h);
    }
    device.seek(0);
    return h;
}

std::optional<tile::Picture> refuse(QString* error, const QString& reason)
{
    if (error)
        *error = reason;
    return std::nullopt;
}

// Qt's own limit on what one of its readers allocates, a second guard behind
// the declared-size checks. Qt keeps it for the whole process; it is set
// once, before any reader of ours runs, so no read depends on what was read
// before it (nor on which way the picture came in).
void fixQtAllocationLimit()
{
    static const bool fixed = [] {
        QImageReader::setAllocationLimit(static_cast<int>(PictureReadOptions {}.maxPictureBytes >> 20));
        return true;
    }();
    (void)fixed;
}

const char* qtFormatName(PictureFormat format)
{
    switch (format) {
    case PictureFormat::Bmp:
        return "bmp";
    case PictureFormat::Dib:
        return "dib";
    case PictureFormat::Gif:
        return "gif";
    case PictureFormat::Png:
        return "png";
    case PictureFormat::Webp:
        return "webp";
    case PictureFormat::Tiff:
        return "tiff";
    default:
        return "";
    }
}

// The picture of a decoded image: averaged onto the tile source's grid (or
// kept whole, as `options` say), turned upright by `orientation`. The image
// covers a picture of storedWidth x storedHeight as stored, which it may
// hold at a reduced size.
std::optional<tile::Picture> pictureOfImage(
    QImage image, int storedWidth, int storedHeight, int orientation, const PictureReadOptions& options)
{
    if (image.isNull())
        return std::nullopt;
    const bool alpha = image.hasAlphaChannel();
    image.convertTo(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (image.isNull())
        return std::nullopt;
    TileSourceAccumulator accumulator(
        storedWidth, storedHeight, orientation, options, DecodedGrid { image.width(), image.height() });
    // An RGB32 image's top byte is undefined (Qt's readers leave what they
    // like there, a TIFF's grey-and-alpha reader its alpha): it is opaque.
    std::vector<tile::Pixel> opaque;
    try {
        opaque.resize(alpha ? 0 : static_cast<std::size_t>(image.width()));
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    if (!accumulator.start())
        return std::nullopt;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const tile::Pixel*>(image.constScanLine(y));
        if (!alpha) {
            std::transform(
                row, row + image.width(), opaque.begin(), [](tile::Pixel p) { return p | 0xFF000000u; });
            row = opaque.data();
        }
        accumulator.addRow(y, row);
    }
    tile::Picture picture = accumulator.picture();
    if (!picture.isValid())
        return std::nullopt;
    return picture;
}

// Decodes the first frame through Qt's reader for the format (`name`, for a
// format this file knows nothing of). Where the reader really decodes at a
// reduced size, it is asked for what the fit needs.
std::optional<tile::Picture> readWithQt(QIODevice& device, const Header& header, const QByteArray& name,
    const PictureReadOptions& options, QString* error)
{
    fixQtAllocationLimit();
    const qint64 start = device.pos();
    QImageReader reader(&device, name);
    reader.setDecideFormatFromContent(false);
    std::uint64_t width = header.width, height = header.height;
    if (header.format == PictureFormat::Other) {
        // Known only to Qt: the size its reader declares (a negative side is
        // no size it knows).
        const QSize size = reader.size();
        if (size.width() <= 0 || size.height() <= 0)
            return refuse(error, reason::broken());
        width = static_cast<std::uint64_t>(size.width());
        height = static_cast<std::uint64_t>(size.height());
    }
    // What Qt's readers hold at once: the picture, and for WebP and TIFF a
    // second full-size copy (an animation's canvas, libtiff's raster).
    const std::uint64_t copies
        = header.format == PictureFormat::Webp || header.format == PictureFormat::Tiff ? 2 : 1;
    if (exceedsBytes(width, height, header.bytesPerPixel * copies, options.maxPictureBytes))
        return refuse(error, reason::tooLarge(width, height));
    // TIFF's reader knows the file's orientation tag; for WebP the Exif block
    // read above is applied while averaging.
    reader.setAutoTransform(header.format == PictureFormat::Tiff);
    if (reader.supportsOption(QImageIOHandler::ScaledSize) && !reader.autoTransform()
        && header.format != PictureFormat::Other) {
        const int w = static_cast<int>(width), h = static_cast<int>(height);
        const int longer = std::max(w, h);
        // Qt's reduced decode is no exact area average: twice the usual
        // oversampling brings the tile source to within about one
        // level of the true mean (still a few MiB for any picture).
        PictureReadOptions o = options;
        o.oversampling = std::max(options.oversampling, 1) * 2;
        const QSize needed(neededSide(w, longer, o), neededSide(h, longer, o));
        if (needed != QSize(w, h))
            reader.setScaledSize(needed);
    }
    // A bitmap's pixels all come from its data, or it is refused.
    const bool bitmap = header.format == PictureFormat::Bmp || header.format == PictureFormat::Dib;
    QImage image = bitmap ? readBitmap(reader, start) : reader.read();
    if (image.isNull())
        return refuse(error,
            reader.error() == QImageReader::UnsupportedFormatError ? reason::notAPicture()
                                                                   : reason::broken());
    int storedWidth = static_cast<int>(width), storedHeight = static_cast<int>(height);
    int orientation = header.orientation;
    if (header.format == PictureFormat::Tiff || header.format == PictureFormat::Other
        || (header.format == PictureFormat::Gif && image.size() != QSize(storedWidth, storedHeight))) {
        // Upright already, and at its own size.
        storedWidth = image.width();
        storedHeight = image.height();
        orientation = 1;
    }
    auto picture = pictureOfImage(std::move(image), storedWidth, storedHeight, orientation, options);
    if (!picture)
        return refuse(error, reason::outOfMemory());
    return picture;
}

// The size a device-independent bitmap (a BMP without its file header, as
// the Windows clipboard holds one) declares.
Header readDibHeader(QIODevice& device)
{
    const QByteArray b = device.peek(16);
    Header h;
    h.format = PictureFormat::Dib;
    h.malformed = b.size() < 12;
    if (h.malformed)
        return h;
    if (i32le(b, 0) == 12) {
        h.width = u16le(b, 4);
        h.height = u16le(b, 6);
    } else {
        h.malformed = b.size() < 12;
        h.width = magnitude(i32le(b, 4));
        h.height = magnitude(i32le(b, 8));
    }
    return h;
}

PictureFormat formatNamed(const QByteArray& name)
{
    const QByteArray n = name.toLower();
    if (n == "png")
        return PictureFormat::Png;
    if (n == "jpeg" || n == "jpg")
        return PictureFormat::Jpeg;
    if (n == "bmp")
        return PictureFormat::Bmp;
    if (n == "dib")
        return PictureFormat::Dib;
    if (n == "gif")
        return PictureFormat::Gif;
    if (n == "webp")
        return PictureFormat::Webp;
    if (n == "tiff" || n == "tif")
        return PictureFormat::Tiff;
    return n.isEmpty() ? PictureFormat::Unknown : PictureFormat::Other;
}

// Reads the picture `device` holds from its start. `allowed` is the only
// format taken (Unknown: any this file knows, by content; Other: what Qt's
// reader for `name` reads).
std::optional<tile::Picture> readFrom(QIODevice& device, PictureFormat allowed, const QByteArray& name,
    const PictureReadOptions& options, QString* error)
{
    Header header;
    if (allowed == PictureFormat::Dib)
        header = readDibHeader(device);
    else if (allowed == PictureFormat::Other)
        header.format = PictureFormat::Other;
    else
        header = readHeader(device);
    if (header.format == PictureFormat::Unknown
        || (allowed != PictureFormat::Unknown && header.format != allowed))
        return refuse(error, reason::notAPicture());
    if (header.malformed)
        return refuse(error, reason::broken());
    // Sides past what any picture of the format can have, or past what any
    // picture is read at.
    const bool streamedWebp = kStreamingWebpTiff && header.format == PictureFormat::Webp;
    const bool streamedTiff = kStreamingWebpTiff && header.format == PictureFormat::Tiff;
    const std::uint64_t largestSide = streamedWebp ? kLargestWebpSide : ~std::uint64_t { 0 };
    if (header.width > largestSide || header.height > largestSide
        || exceedsPictureLimits(header.width, header.height))
        return refuse(error, reason::tooLarge(header.width, header.height));
    std::optional<tile::Picture> picture;
    if (header.format == PictureFormat::Jpeg)
        picture = decodeJpeg(device, options, error);
    else if (kStreamingPng && header.format == PictureFormat::Png)
        picture = readPng(device, options, error);
    else if (streamedWebp)
        picture = readWebp(device, options, error);
    else if (streamedTiff)
        picture = readTiff(device, options, error);
    else
        picture = readWithQt(device, header,
            header.format == PictureFormat::Other ? name : QByteArray(qtFormatName(header.format)), options,
            error);
    if (picture && !picture->isValid())
        return refuse(error, reason::broken());
    return picture;
}

// Opens only a regular file (a link to one is followed), without blocking on
// a pipe or a device; the reason in the words of a picture that was not read.
bool openRegularFile(QFile& file, const QString& path, QString* error)
{
    files::FileFailure failure;
    if (files::openRegularFile(file, path, &failure))
        return true;
    if (error) {
        if (failure.kind == files::FileFailure::Kind::NotRegular)
            *error = reason::notARegularFile(QFileInfo(path).isDir());
        else if (failure.kind == files::FileFailure::Kind::DanglingLink)
            *error = reason::cannotOpen(ENOENT);
        else if (failure.systemError != 0)
            *error = reason::cannotOpenSystem(failure.systemError);
        else
            *error = reason::cannotOpen(failure.error);
    }
    return false;
}

} // namespace

std::optional<tile::Picture> readPictureFile(
    const QString& path, const PictureReadOptions& options, QString* error)
{
    QFile file;
    if (!openRegularFile(file, path, error))
        return std::nullopt;
    // Read until its data ends: what a read finds, not the size the file
    // system gives, decides (a file may be shorter, or grow). A read that
    // fails (another program locks the file, a disk error) says nothing of
    // what the file is.
    if (file.atEnd() && file.peek(1).isEmpty())
        return refuse(error, file.error() != QFileDevice::NoError ? reason::readFailed() : reason::empty());
    std::optional<tile::Picture> picture
        = readFrom(file, PictureFormat::Unknown, QByteArray(), options, error);
    if (!picture && file.error() != QFileDevice::NoError)
        return refuse(error, reason::readFailed());
    return picture;
}

std::optional<bool> isBmpFile(const QString& path, QString* error)
{
    QFile file;
    if (!openRegularFile(file, path, error))
        return std::nullopt;
    char head[2] = {};
    const qint64 got = file.read(head, 2);
    if (got < 0 || file.error() != QFileDevice::NoError) {
        refuse(error, reason::readFailed());
        return std::nullopt;
    }
    return got == 2 && head[0] == 'B' && head[1] == 'M';
}

std::optional<tile::Picture> readPictureData(
    const QByteArray& bytes, const QByteArray& format, const PictureReadOptions& options, QString* error)
{
    if (bytes.isEmpty())
        return refuse(error, reason::empty());
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return readFrom(buffer, formatNamed(format), format, options, error);
}

bool isPictureData(const QByteArray& bytes, const QByteArray& format)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    const PictureFormat allowed = formatNamed(format);
    if (allowed == PictureFormat::Other)
        return QImageReader(&buffer, format).canRead();
    const Header header = allowed == PictureFormat::Dib ? readDibHeader(buffer) : readHeader(buffer);
    return header.format != PictureFormat::Unknown && header.format == allowed && !header.malformed;
}

std::optional<tile::Picture> pictureFromImage(const QImage& image, const PictureReadOptions& options)
{
    return pictureOfImage(image, image.width(), image.height(), 1, options);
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

std::unique_ptr<files::ReplacingFile> prepareBmpFile(
    const tile::Raster& raster, const QString& path, QString* error)
{
    if (raster.isEmpty()) {
        failWrite(error, QStringLiteral("保存する画像がありません。"));
        return nullptr;
    }
    const int width = raster.width();
    const int height = raster.height();
    const std::int64_t rowBytes = (static_cast<std::int64_t>(width) * 3 + 3) & ~std::int64_t { 3 };
    const std::int64_t imageBytes = rowBytes * height;
    if (imageBytes + kBmpHeaderBytes > std::numeric_limits<std::uint32_t>::max()) {
        failWrite(error, QStringLiteral("画像が大きすぎてBMPファイルにできません。"));
        return nullptr;
    }

    auto prepared = std::make_unique<files::ReplacingFile>(path);
    files::ReplacingFile& file = *prepared;
    if (!file.open()) {
        failWrite(error, files::fileFailureReason(file.failure()));
        return nullptr;
    }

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
    if (!written || !file.finish()) {
        failWrite(error, files::fileFailureReason(file.failure()));
        return nullptr;
    }
    return prepared;
}

bool writeBmpFile(const tile::Raster& raster, const QString& path, QString* error)
{
    const auto file = prepareBmpFile(raster, path, error);
    if (!file)
        return false;
    if (!file->commit())
        return failWrite(error, files::fileFailureReason(file->failure()));
    return true;
}

} // namespace picture
