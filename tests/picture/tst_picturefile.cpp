// SPDX-License-Identifier: GPL-3.0-or-later
// Picture files read: what is read (by content, upright, at a reduced JPEG
// scale, with transparency), what is refused (hostile and broken files) and
// how faithful the tile source is.

#include "picture/ExifOrientation.h"
#include "picture/PictureFile.h"
#include "picture/WebpReader.h"
#include "support/HostTools.h"
#include "support/ProcessMemory.h"
#include "support/TestFiles.h"
#include "support/TestPictures.h"
#include "support/TestPng.h"
#include "support/TestTiff.h"
#include "support/TestWebp.h"
#include "tile/TileEngine.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QProcess>
#include <QtTest>

#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <optional>
#include <tuple>
#include <vector>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

QByteArray encodeJpeg(const QImage& image, int quality = 90, bool progressive = false)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    writer.setProgressiveScanWrite(progressive);
    if (!writer.write(image))
        qFatal("cannot encode a JPEG: %s", qPrintable(writer.errorString()));
    return bytes;
}

QImage blank(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(qRgb(90, 90, 90));
    return image;
}

QByteArray encodePng(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "png");
    return bytes;
}

void putLe16(QByteArray& b, qsizetype at, unsigned v)
{
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

void putLe32(QByteArray& b, qsizetype at, std::uint32_t v)
{
    putLe16(b, at, v & 0xFFFF);
    putLe16(b, at + 2, v >> 16);
}

void putBe32(QByteArray& b, qsizetype at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<char>((v >> (24 - 8 * i)) & 0xFF);
}

// A 24-bit bottom-up BMP file of `image` (BITMAPINFOHEADER, rows padded to
// 4 bytes), with `imageBytes` as its biSizeImage (-1: the true size).
QByteArray bitmapFile(const QImage& image, qint64 imageBytes = -1)
{
    const int stride = (image.width() * 3 + 3) & ~3;
    QByteArray b(54, '\0');
    b[0] = 'B';
    b[1] = 'M';
    putLe32(b, 2, static_cast<std::uint32_t>(54 + stride * image.height()));
    putLe32(b, 10, 54);
    putLe32(b, 14, 40);
    putLe32(b, 18, static_cast<std::uint32_t>(image.width()));
    putLe32(b, 22, static_cast<std::uint32_t>(image.height()));
    putLe16(b, 26, 1);
    putLe16(b, 28, 24);
    putLe32(b, 34, static_cast<std::uint32_t>(imageBytes < 0 ? stride * image.height() : imageBytes));
    for (int y = image.height() - 1; y >= 0; --y) {
        QByteArray row(stride, '\0');
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            row[3 * x] = static_cast<char>(qBlue(pixel));
            row[3 * x + 1] = static_cast<char>(qGreen(pixel));
            row[3 * x + 2] = static_cast<char>(qRed(pixel));
        }
        b += row;
    }
    return b;
}

// An 8-bit run-length encoded BMP file (BI_RLE8) of `width` x `height`
// pixels with the colours `palette` and the codes `codes`.
QByteArray runLengthBitmapFile(int width, int height, const QList<QRgb>& palette, const QByteArray& codes)
{
    const qsizetype start = 54 + 4 * palette.size();
    QByteArray b(start, '\0');
    b[0] = 'B';
    b[1] = 'M';
    putLe32(b, 2, static_cast<std::uint32_t>(start + codes.size()));
    putLe32(b, 10, static_cast<std::uint32_t>(start));
    putLe32(b, 14, 40);
    putLe32(b, 18, static_cast<std::uint32_t>(width));
    putLe32(b, 22, static_cast<std::uint32_t>(height));
    putLe16(b, 26, 1);
    putLe16(b, 28, 8);
    putLe32(b, 30, 1); // BI_RLE8
    putLe32(b, 34, static_cast<std::uint32_t>(codes.size()));
    putLe32(b, 46, static_cast<std::uint32_t>(palette.size()));
    for (qsizetype i = 0; i < palette.size(); ++i)
        putLe32(b, 54 + 4 * i, palette[i] & 0xFFFFFF);
    return b + codes;
}

// A picture held in memory, as a clipboard or a drag gives it, read at full
// size as an image; a null one for nothing.
QImage readHeld(const QByteArray& bytes, const char* format)
{
    picture::PictureReadOptions full;
    full.fitLimit = 0;
    const std::optional<tile::Picture> picture = picture::readPictureData(bytes, format, full);
    if (!picture)
        return QImage();
    QImage image(picture->pixels.width(), picture->pixels.height(), QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, picture->pixels.pixel(x, y));
    return image;
}

// The 8-byte signature and an IHDR chunk declaring w x h, RGB.
QByteArray pngHeader(std::uint32_t width, std::uint32_t height, char depth = 8)
{
    QByteArray ihdr(13, '\0');
    putBe32(ihdr, 0, width);
    putBe32(ihdr, 4, height);
    ihdr[8] = depth;
    ihdr[9] = 2;
    return QByteArray("\x89PNG\r\n\x1A\n", 8) + testpng::chunk("IHDR", ihdr);
}

// A PNG with an eXIf chunk (the TIFF structure of an Exif block) after IHDR.
QByteArray pngWithExif(const QByteArray& png, const QByteArray& exif)
{
    const qsizetype afterHeader = 8 + 25;
    return png.left(afterHeader) + testpng::chunk("eXIf", exif.mid(6)) + png.mid(afterHeader);
}

QByteArray riffChunk(const QByteArray& fourcc, const QByteArray& data)
{
    QByteArray chunk = fourcc + QByteArray(4, '\0');
    putLe32(chunk, 4, static_cast<std::uint32_t>(data.size()));
    chunk += data;
    if (data.size() % 2)
        chunk += '\0';
    return chunk;
}

QByteArray riffWebp(const QByteArray& chunks)
{
    QByteArray b = "RIFF" + QByteArray(4, '\0') + "WEBP" + chunks;
    putLe32(b, 4, static_cast<std::uint32_t>(b.size() - 8));
    return b;
}

// The extended-format header declaring a canvas of w x h, with the flags given.
QByteArray vp8xChunk(std::uint32_t width, std::uint32_t height, char flags)
{
    QByteArray data(10, '\0');
    data[0] = flags;
    for (int i = 0; i < 3; ++i) {
        data[4 + i] = static_cast<char>(((width - 1) >> (8 * i)) & 0xFF);
        data[7 + i] = static_cast<char>(((height - 1) >> (8 * i)) & 0xFF);
    }
    return riffChunk("VP8X", data);
}

// A simple WebP (one VP8 or VP8L chunk) turned extended, with an Exif chunk
// after the pixel data as writers put it.
QByteArray webpWithExif(const QByteArray& simple, int width, int height, const QByteArray& exif)
{
    return riffWebp(vp8xChunk(width, height, 0x08) + simple.mid(12) + riffChunk("EXIF", exif.mid(6)));
}

// An animated WebP of the given frames (simple WebPs of w x h each), all
// at the top left of a w x h canvas.
QByteArray animatedWebp(const QList<QByteArray>& frames, int width, int height)
{
    QByteArray anim(6, '\0'); // background colour, loop count
    QByteArray chunks = vp8xChunk(width, height, 0x02) + riffChunk("ANIM", anim);
    for (const QByteArray& frame : frames) {
        QByteArray header(16, '\0');
        for (int i = 0; i < 3; ++i) {
            header[6 + i] = static_cast<char>(((width - 1) >> (8 * i)) & 0xFF);
            header[9 + i] = static_cast<char>(((height - 1) >> (8 * i)) & 0xFF);
        }
        header[12] = 100; // the frame's duration in milliseconds
        chunks += riffChunk("ANMF", header + frame.mid(12));
    }
    return riffWebp(chunks);
}

// An uncompressed little-endian RGB TIFF with one directory a page, all
// with the given orientation tag.
QByteArray uncompressedTiff(const QList<QImage>& pages, unsigned orientation = 1)
{
    QByteArray b("II*\0\0\0\0\0", 8);
    qsizetype link = 4; // where the offset of the next directory goes
    for (const QImage& page : pages) {
        const QImage rgb = page.convertToFormat(QImage::Format_RGB888);
        const auto w = static_cast<std::uint32_t>(rgb.width()), h = static_cast<std::uint32_t>(rgb.height());
        const qsizetype samples = b.size();
        for (int y = 0; y < rgb.height(); ++y)
            b.append(reinterpret_cast<const char*>(rgb.constScanLine(y)), rgb.width() * 3);
        const qsizetype bits = b.size();
        b += QByteArray(6, '\0');
        for (int i = 0; i < 3; ++i)
            putLe16(b, bits + 2 * i, 8);
        if (b.size() % 2)
            b += '\0';
        const std::tuple<unsigned, unsigned, std::uint32_t, std::uint32_t> entries[] = { { 256, 4, 1, w },
            { 257, 4, 1, h }, { 258, 3, 3, static_cast<std::uint32_t>(bits) }, { 259, 3, 1, 1 },
            { 262, 3, 1, 2 }, { 273, 4, 1, static_cast<std::uint32_t>(samples) }, { 274, 3, 1, orientation },
            { 277, 3, 1, 3 }, { 278, 4, 1, h }, { 279, 4, 1, w * h * 3 }, { 284, 3, 1, 1 } };
        const qsizetype directory = b.size();
        putLe32(b, link, static_cast<std::uint32_t>(directory));
        const int count = static_cast<int>(std::size(entries));
        b += QByteArray(2 + 12 * count + 4, '\0');
        putLe16(b, directory, static_cast<unsigned>(count));
        for (int i = 0; i < count; ++i) {
            const auto [tag, type, n, value] = entries[i];
            const qsizetype e = directory + 2 + 12 * i;
            putLe16(b, e, tag);
            putLe16(b, e + 2, type);
            putLe32(b, e + 4, n);
            if (type == 3 && n == 1)
                putLe16(b, e + 8, value);
            else
                putLe32(b, e + 8, value);
        }
        link = directory + 2 + 12 * count;
    }
    return b;
}

// A little-endian TIFF whose only directory declares w x h (LONG values).
QByteArray tiffHeader(std::uint32_t width, std::uint32_t height)
{
    QByteArray b("II*\0", 4);
    b += QByteArray(4, '\0');
    putLe32(b, 4, 8);
    b += QByteArray(2 + 2 * 12 + 4, '\0');
    putLe16(b, 8, 2);
    const std::pair<unsigned, std::uint32_t> entries[] = { { 256, width }, { 257, height } };
    for (int i = 0; i < 2; ++i) {
        const qsizetype e = 10 + i * 12;
        putLe16(b, e, entries[i].first);
        putLe16(b, e + 2, 4); // LONG
        putLe32(b, e + 4, 1);
        putLe32(b, e + 8, entries[i].second);
    }
    return b;
}

// A BigTIFF whose only directory declares w x h as LONG8 values.
QByteArray bigTiffHeader(std::uint64_t width, std::uint64_t height)
{
    QByteArray b("II+\0", 4);
    b += QByteArray(12 + 8 + 2 * 20 + 8, '\0');
    putLe16(b, 4, 8);
    putLe32(b, 8, 16); // the directory right after the header
    putLe32(b, 16, 2);
    const std::pair<unsigned, std::uint64_t> entries[] = { { 256, width }, { 257, height } };
    for (int i = 0; i < 2; ++i) {
        const qsizetype e = 24 + i * 20;
        putLe16(b, e, entries[i].first);
        putLe16(b, e + 2, 16); // LONG8
        putLe32(b, e + 4, 1);
        putLe32(b, e + 12, static_cast<std::uint32_t>(entries[i].second));
        putLe32(b, e + 16, static_cast<std::uint32_t>(entries[i].second >> 32));
    }
    return b;
}

QByteArray encodeWith(const QImage& image, const char* format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    if (!writer.write(image))
        qFatal("cannot encode %s: %s", format, qPrintable(writer.errorString()));
    return bytes;
}

// A binary PPM of the image, what cjpeg reads.
QByteArray toPpm(const QImage& image)
{
    QByteArray b = QByteArray("P6\n") + QByteArray::number(image.width()) + ' '
        + QByteArray::number(image.height()) + "\n255\n";
    b.reserve(b.size() + qsizetype { image.width() } * image.height() * 3);
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            b += static_cast<char>(qRed(row[x]));
            b += static_cast<char>(qGreen(row[x]));
            b += static_cast<char>(qBlue(row[x]));
        }
    }
    return b;
}

// A 24-bit BMP header (file header and BITMAPINFOHEADER) declaring w x h.
QByteArray bmpHeader(int width, int height)
{
    QByteArray b(54, '\0');
    b[0] = 'B';
    b[1] = 'M';
    putLe32(b, 2, 54);
    putLe32(b, 10, 54);
    putLe32(b, 14, 40);
    putLe32(b, 18, static_cast<std::uint32_t>(width));
    putLe32(b, 22, static_cast<std::uint32_t>(height));
    putLe16(b, 26, 1);
    putLe16(b, 28, 24);
    return b;
}

// A 3 x 2 top-down BMP: the first row stored is the top row.
QByteArray topDownBmp()
{
    QByteArray b = bmpHeader(3, -2);
    const unsigned char rows[2][12] = {
        { 0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 0, 0 }, // red, green, blue (stored B, G, R) + padding
        { 255, 255, 255, 0, 0, 0, 128, 128, 128, 0, 0, 0 }, // white, black, grey
    };
    for (const auto& row : rows)
        b.append(reinterpret_cast<const char*>(row), 12);
    putLe32(b, 2, static_cast<std::uint32_t>(b.size()));
    return b;
}

// A GIF of one 1 x 1 frame at `top` on a logical screen of `width` x `height`.
QByteArray gifWithScreen(unsigned width, unsigned height, unsigned top = 0)
{
    QByteArray b("GIF89a");
    b.append(7, '\0');
    putLe16(b, 6, width);
    putLe16(b, 8, height);
    b[10] = static_cast<char>(0x80); // a global colour table of two entries
    b.append("\xff\x00\x00\x00\x00\xff", 6);
    b.append(",", 1);
    b.append(QByteArray(8, '\0'));
    putLe16(b, b.size() - 6, top);
    putLe16(b, b.size() - 4, 1);
    putLe16(b, b.size() - 2, 1);
    b.append('\0'); // no local colour table
    b.append("\x02\x02\x44\x01\x00", 5); // LZW: clear, index 0, end
    b.append(";", 1);
    return b;
}

// The offset of the first start-of-frame marker (baseline or progressive).
int startOfFrame(const QByteArray& jpeg)
{
    for (int i = 2; i + 9 < jpeg.size(); ++i) {
        const auto marker = static_cast<unsigned char>(jpeg[i + 1]);
        if (static_cast<unsigned char>(jpeg[i]) == 0xFF && (marker == 0xC0 || marker == 0xC2))
            return i;
    }
    qFatal("no start of frame");
}

// The JPEG with its frame header claiming another size (and, if given, the
// same sampling factor for every component).
QByteArray withDeclaredSize(QByteArray jpeg, int width, int height, int sampling = 0)
{
    const int sof = startOfFrame(jpeg);
    jpeg[sof + 5] = static_cast<char>(height >> 8);
    jpeg[sof + 6] = static_cast<char>(height & 0xFF);
    jpeg[sof + 7] = static_cast<char>(width >> 8);
    jpeg[sof + 8] = static_cast<char>(width & 0xFF);
    if (sampling) {
        const int components = static_cast<unsigned char>(jpeg[sof + 9]);
        for (int c = 0; c < components; ++c)
            jpeg[sof + 11 + 3 * c] = static_cast<char>(sampling);
    }
    return jpeg;
}

// A progressive JPEG whose last scan is repeated until it has `scans` scans.
QByteArray manyScans(const QByteArray& jpeg, int scans)
{
    const qsizetype last = jpeg.lastIndexOf(QByteArray("\xFF\xDA", 2));
    const qsizetype end = jpeg.lastIndexOf(QByteArray("\xFF\xD9", 2));
    const qsizetype count = jpeg.count(QByteArray("\xFF\xDA", 2));
    QByteArray out = jpeg.left(end);
    for (qsizetype i = count; i < scans; ++i)
        out += jpeg.mid(last, end - last);
    return out + jpeg.mid(end);
}

// The payload of an APP1 Exif block holding only an orientation.
QByteArray exifBlock(int orientation, bool bigEndian)
{
    QByteArray b("Exif\0\0", 6);
    const auto u16 = [&](unsigned v) {
        const char hi = static_cast<char>(v >> 8), lo = static_cast<char>(v & 0xFF);
        b.append(bigEndian ? hi : lo);
        b.append(bigEndian ? lo : hi);
    };
    const auto u32 = [&](std::uint32_t v) {
        if (bigEndian) {
            u16(v >> 16);
            u16(v & 0xFFFF);
        } else {
            u16(v & 0xFFFF);
            u16(v >> 16);
        }
    };
    b.append(bigEndian ? "MM" : "II");
    u16(42);
    u32(8); // the first directory follows the header
    u16(1); // one entry
    u16(0x0112); // orientation
    u16(3); // SHORT
    u32(1);
    u16(static_cast<unsigned>(orientation));
    u16(0);
    u32(0); // no next directory
    return b;
}

QByteArray withExif(const QByteArray& jpeg, const QByteArray& payload)
{
    QByteArray segment("\xFF\xE1", 2);
    const int length = static_cast<int>(payload.size()) + 2;
    segment.append(static_cast<char>(length >> 8));
    segment.append(static_cast<char>(length & 0xFF));
    segment.append(payload);
    return jpeg.left(2) + segment + jpeg.mid(2);
}

using testmemory::peakResidentKiB;
using testpictures::photoLike;

// Pixels of random colours, the same every run: what no codec compresses.
QImage noisy(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    std::uint32_t seed = 99;
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            row[x] = 0xFF000000u | ((seed = seed * 1664525u + 1013904223u) >> 8);
    }
    return image;
}

// The exact area average of `image` into w x h, in double precision: each
// pixel the mean of the area it covers, fractional coverage weighted.
QImage areaAverage(const QImage& image, int w, int h)
{
    const QImage src = image.convertToFormat(QImage::Format_RGB32);
    const double sx = static_cast<double>(src.width()) / w, sy = static_cast<double>(src.height()) / h;
    QImage out(w, h, QImage::Format_RGB32);
    for (int j = 0; j < h; ++j) {
        for (int i = 0; i < w; ++i) {
            double sum[3] = { 0, 0, 0 };
            for (int y = static_cast<int>(j * sy); y < src.height() && y < (j + 1) * sy; ++y) {
                const double wy = std::min(y + 1.0, (j + 1) * sy) - std::max<double>(y, j * sy);
                const auto* row = reinterpret_cast<const QRgb*>(src.constScanLine(y));
                for (int x = static_cast<int>(i * sx); x < src.width() && x < (i + 1) * sx; ++x) {
                    const double wx = std::min(x + 1.0, (i + 1) * sx) - std::max<double>(x, i * sx);
                    sum[0] += wx * wy * qRed(row[x]);
                    sum[1] += wx * wy * qGreen(row[x]);
                    sum[2] += wx * wy * qBlue(row[x]);
                }
            }
            const double area = sx * sy;
            out.setPixel(i, j,
                qRgb(static_cast<int>(std::lround(sum[0] / area)),
                    static_cast<int>(std::lround(sum[1] / area)),
                    static_cast<int>(std::lround(sum[2] / area))));
        }
    }
    return out;
}

double psnr(const tile::Raster& ours, const QImage& reference)
{
    double squared = 0;
    for (int y = 0; y < reference.height(); ++y) {
        for (int x = 0; x < reference.width(); ++x) {
            const tile::Pixel p = ours.pixel(x, y);
            const QRgb q = reference.pixel(x, y);
            const int d[3]
                = { tile::redOf(p) - qRed(q), tile::greenOf(p) - qGreen(q), tile::blueOf(p) - qBlue(q) };
            for (int c : d)
                squared += c * c;
        }
    }
    const double mse = squared / (3.0 * reference.width() * reference.height());
    return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

int channelDistance(tile::Pixel a, QRgb b)
{
    return std::max({ std::abs(tile::redOf(a) - qRed(b)), std::abs(tile::greenOf(a) - qGreen(b)),
        std::abs(tile::blueOf(a) - qBlue(b)) });
}

// A file that another program cuts to half its length while it is read:
// as the reader asks for the `cutAt`-th piece of more than a header's bytes.
class FileCutWhileRead : public QFile {
public:
    FileCutWhileRead(const QString& name, int cutAt)
        : QFile(name)
        , m_cutAt(cutAt)
    {
    }
    bool cut() const { return m_cut; }
    // Whether the file was mapped into the process when it was cut.
    bool mappedWhenCut() const { return m_mapped; }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        if (!m_cut && maxSize >= 4096 && ++m_pieces == m_cutAt) {
            m_cut = true;
#ifdef Q_OS_LINUX
            QFile maps(QStringLiteral("/proc/self/maps"));
            m_mapped = maps.open(QIODevice::ReadOnly | QIODevice::Text)
                && maps.readAll().contains(QFile::encodeName(QFileInfo(fileName()).canonicalFilePath()));
#endif
            QFile::resize(fileName(), QFileInfo(fileName()).size() / 2);
        }
        return QFile::readData(data, maxSize);
    }

private:
    int m_cutAt;
    int m_pieces = 0;
    bool m_cut = false;
    bool m_mapped = false;
};

} // namespace

class tst_PictureFile : public QObject {
    Q_OBJECT

private:
    QString magick(const QStringList& arguments) const
    {
        const hosttools::Result convert = hosttools::run(QStringLiteral("convert"), arguments);
        if (!convert.finished || convert.exitCode != 0)
            return QString::fromLocal8Bit(convert.errors + " (convert failed)");
        return {};
    }

    testfiles::TestFolder m_folder { QStringLiteral("picturefile") };

private slots:
    // Runs first, so that the peak-memory figure is not already raised by the
    // legitimate pictures of the later tests.
    void hostileFilesAreRefusedUnallocated_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reason"); // what the Japanese reason says, in part
        const QByteArray progressive = encodeJpeg(blank(8, 8), 75, true);
        const QByteArray colourful = encodeJpeg(photoLike(16, 16), 100, true);
        QByteArray random(4096, '\0');
        std::uint32_t seed = 7;
        for (auto& c : random)
            c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 24);
        const QString broken = QStringLiteral("壊れているか、途中で切れています");
        const auto large = [](const char* sides) {
            return QStringLiteral("画像が大きすぎます（%1 ピクセル）").arg(QString::fromUtf8(sides));
        };

        QTest::newRow("empty file") << QByteArray() << "empty.jpg" << QStringLiteral("ファイルが空です");
        QTest::newRow("random bytes")
            << random << "random.bmp"
            << QStringLiteral("BMP、GIF、JPEG、PNG、WebP、TIFF のどの形式の画像でもありません");
        QTest::newRow("BMP declaring 30000 x 30000")
            << bmpHeader(30000, 30000) + QByteArray(64, 'x') << "bomb.bmp" << large("30000 × 30000");
        QTest::newRow("top-down BMP declaring 20000 x 20000")
            << bmpHeader(20000, -20000) + QByteArray(64, 'x') << "bomb-topdown.bmp" << large("20000 × 20000");
        QTest::newRow("BMP cut inside its header") << bmpHeader(10, 10).left(20) << "header.bmp" << broken;
        QTest::newRow("GIF declaring a 65535 x 65535 screen")
            << gifWithScreen(65535, 65535) << "bomb.gif" << large("65535 × 65535");
        // A screen of no height is as tall as the first frame reaches.
        QTest::newRow("GIF of a frame 60000 rows down a screen of no height")
            << gifWithScreen(2000, 0, 60000) << "deep.gif" << large("2000 × 60001");
        QTest::newRow("progressive JPEG declaring 40000 x 40000")
            << withDeclaredSize(progressive, 40000, 40000) << "bomb.jpg" << large("40000 × 40000");
        // Within the pixel limits, but its progressive coefficients alone would
        // need 384 MB, and a file of 1 KB cannot hold them.
        QTest::newRow("progressive 4:4:4 JPEG declaring 8000 x 8000")
            << withDeclaredSize(colourful, 8000, 8000, 0x11) << "coefficients.jpg" << broken;
        QTest::newRow("JPEG start marker then noise")
            << QByteArray("\xFF\xD8", 2) + random << "noise.jpg" << broken;
        QTest::newRow("JPEG with no frame") << QByteArray("\xFF\xD8\xFF\xD9", 4) << "noframe.jpg" << broken;
        // Every scan is a pass over the whole picture: a file of thousands of
        // tiny scans would keep the decoder busy for minutes.
        QTest::newRow("progressive JPEG of 400 scans")
            << manyScans(progressive, 400) << "scans.jpg" << broken;

        // Each format's largest declarable sides: no size computation may
        // overflow on the way to the refusal.
        QTest::newRow("BMP declaring 0x7F7F7F7F squared")
            << bmpHeader(0x7F7F7F7F, 0x7F7F7F7F) << "max.bmp" << large("2139062143 × 2139062143");
        QTest::newRow("BMP declaring -2^31 squared")
            << bmpHeader(std::numeric_limits<int>::min(), std::numeric_limits<int>::min()) << "min.bmp"
            << large("2147483648 × 2147483648");
        QByteArray core = bmpHeader(0, 0);
        putLe32(core, 14, 12); // OS/2 BITMAPCOREHEADER: 16-bit sides
        putLe16(core, 18, 65535);
        putLe16(core, 20, 65535);
        QTest::newRow("OS/2 BMP declaring 65535 x 65535") << core << "core.bmp" << large("65535 × 65535");
        QTest::newRow("PNG declaring 2^32 - 1 squared")
            << pngHeader(0xFFFFFFFF, 0xFFFFFFFF) << "max.png" << large("4294967295 × 4294967295");
        // Its rows alone would pass the memory limit.
        const QByteArray deep = pngHeader(0x7FFFFFFF, 1, 16);
        QTest::newRow("16-bit PNG declaring 2^31 - 1 x 1")
            << deep + testpng::chunk("IDAT", QByteArray(16, '\0')) << "deep.png" << large("2147483647 × 1");
        QTest::newRow("PNG with no header chunk")
            << pngHeader(8, 8).left(12) + "IDAT" + QByteArray(16, '\0') << "noheader.png" << broken;
        QTest::newRow("WebP declaring a 2^24 x 2^24 canvas")
            << riffWebp(vp8xChunk(1 << 24, 1 << 24, 0)) << "max.webp" << large("16777216 × 16777216");
        QByteArray lossless("\x2F\xFF\xFF\xFF\x0F", 5); // both sides 16384
        QTest::newRow("lossless WebP declaring 16384 x 16384")
            << riffWebp(riffChunk("VP8L", lossless + QByteArray(16, '\0'))) << "max-lossless.webp"
            << large("16384 × 16384");
        // Its decoder works a row of macroblocks at a time: the picture is
        // never allocated, and the missing data is found.
        QByteArray lossy("\x00\x00\x00\x9D\x01\x2A\xFF\x3F\xFF\x3F", 10);
        QTest::newRow("lossy WebP declaring 16383 x 16383")
            << riffWebp(riffChunk("VP8 ", lossy + QByteArray(16, '\0'))) << "max-lossy.webp" << broken;
        QTest::newRow("WebP cut inside its header")
            << riffWebp(vp8xChunk(8, 8, 0)).left(24) << "cut.webp" << broken;
        QTest::newRow("TIFF declaring 2^32 - 1 squared")
            << tiffHeader(0xFFFFFFFF, 0xFFFFFFFF) << "max.tif" << large("4294967295 × 4294967295");
        QTest::newRow("BigTIFF declaring 2^64 - 1 squared") << bigTiffHeader(~std::uint64_t { 0 },
            ~std::uint64_t { 0 }) << "max-big.tif" << large("18446744073709551615 × 18446744073709551615");
        QTest::newRow("TIFF directory past the end") << tiffHeader(8, 8).left(12) << "nodir.tif" << broken;
        // No size of JPEG is too large in itself; this one's data ends within
        // its first row of blocks.
        QTest::newRow("JPEG declaring 65500 x 65500 (libjpeg's largest)")
            << withDeclaredSize(encodeJpeg(blank(8, 8)), 65500, 65500) << "max.jpg" << broken;
        // Within the old 4-bytes-a-pixel limit, but the lossless decoder
        // holds 4 bytes a pixel of its own besides the picture: a file of 38
        // bytes cannot hold such a picture.
        QTest::newRow("lossless WebP of 16383 x 4096 in 38 bytes")
            << testwebp::file(testwebp::tinyLossless(16383, 4096, false, 10)) << "tiny-lossless.webp"
            << large("16383 × 4096");
        // Past the largest picture read, a million pixels a side and 2^32 in
        // all, though each is a few kilobytes the readers could take in a
        // little memory: a row of one pixel at a time, 2^31 of them kept a
        // reader busy for minutes.
        const auto zeros = [](std::uint32_t width, std::uint32_t height, int bytes) {
            return testpng::zlibOfZeros(std::uint64_t { height } * (std::uint64_t { width } * bytes + 1));
        };
        QTest::newRow("PNG of 1 x 1,000,001") << testpng::header(1, 1000001, 8, testpng::Rgb)
                + testpng::chunk("IDAT", zeros(1, 1000001, 3)) + testpng::chunk("IEND", {})
                                              << "tall.png" << large("1 × 1000001");
        QTest::newRow("PNG of 65536 x 65537")
            << testpng::header(65536, 65537, 8, testpng::Grey) + testpng::chunk("IDAT", zeros(65536, 16, 1))
            << "vast.png" << large("65536 × 65537");
        QTest::newRow("TIFF of 1 x 1,000,001 in one strip") << testtiff::withSamples(1, 1000001, 3,
            testpng::zlibOfZeros(3000003), 2) << "tall.tif" << large("1 × 1000001");
        // 4 bytes a pixel to the old size check, 64 to the decoder: its one
        // strip would take 1 GiB (the file holds 7 MB of deflated zeros).
        QTest::newRow("TIFF of 4096 x 4096 with 64 samples a pixel")
            << testtiff::withSamples(4096, 4096, 64, testpng::zlibOfZeros(std::uint64_t { 4096 } * 4096 * 64))
            << "samples.tif" << large("4096 × 4096");
    }

    void hostileFilesAreRefusedUnallocated()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, name);
        QFETCH(QString, reason);
        const QString file = m_folder.write(name, bytes);
        const long before = peakResidentKiB();
        QString error;
        const auto picture = picture::readPictureFile(file, {}, &error);
        QVERIFY2(!picture, qPrintable(name));
        QVERIFY2(error.contains(reason), qPrintable(error));
        QVERIFY(error.endsWith(QStringLiteral("。")));
        // Refused without ever holding the declared picture (or the decoder's
        // buffers for it) in memory.
        QVERIFY2(peakResidentKiB() - before < 64 * 1024,
            qPrintable(QStringLiteral("peak memory grew by %1 KiB").arg(peakResidentKiB() - before)));
    }

    // The tallest pictures read: a million rows of one pixel.
    void tallestPicturesAreRead_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("PNG") << testpng::header(1, 1000000, 8, testpng::Rgb)
                + testpng::chunk("IDAT", testpng::zlibOfZeros(4000000)) + testpng::chunk("IEND", {});
        QTest::newRow("TIFF") << testtiff::withSamples(1, 1000000, 3, testpng::zlibOfZeros(3000000), 2);
    }

    void tallestPicturesAreRead()
    {
        QFETCH(QByteArray, bytes);
        QString error;
        const auto picture
            = picture::readPictureFile(m_folder.write(QStringLiteral("tallest"), bytes), {}, &error);
        QVERIFY2(picture, qPrintable(error));
        QCOMPARE(QSize(picture->width, picture->height), QSize(1, 1000000));
        QCOMPARE(picture->pixels.pixel(0, 0), tile::rgb(0, 0, 0));
    }

    // Tiny files that declare vast pictures the readers can still take in
    // little memory: a frame on a canvas that is never allocated, a file
    // whose RIFF structure ends long before the file does. A paste of the
    // same bytes gives the same picture.
    void tinyFilesOfVastPicturesStaySmall_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qint64>("paddedTo"); // the file's length, its tail a hole
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("transparent");
        QTest::newRow("animated WebP, a 1 x 1 frame on a 16383 x 4096 canvas")
            << testwebp::animationOfOneDot(16383, 4096) << qint64 { 0 } << QSize(16383, 4096) << true;
#ifdef Q_OS_LINUX
        QTest::newRow("1 x 1 lossless WebP, the file padded to 4 GiB")
            << testwebp::file(testwebp::tinyLossless(1, 1, false)) << (qint64 { 4 } << 30) << QSize(1, 1)
            << false;
#endif
    }

    void tinyFilesOfVastPicturesStaySmall()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(qint64, paddedTo);
        QFETCH(QSize, size);
        QFETCH(bool, transparent);
        const QString file = m_folder.write(QStringLiteral("vast.webp"), bytes);
        if (paddedTo > 0)
            QVERIFY(QFile::resize(file, paddedTo)); // sparse: no disk is used
        const long before = peakResidentKiB();
        QString error;
        const auto picture = picture::readPictureFile(file, {}, &error);
        QVERIFY2(picture, qPrintable(error));
        QCOMPARE(QSize(picture->width, picture->height), size);
        QCOMPARE(picture->pixels.hasAlpha(), transparent);
        if (paddedTo == 0) {
            const auto pasted = picture::readPictureData(bytes, "webp", {}, &error);
            QVERIFY2(pasted, qPrintable(error));
            QVERIFY(pasted->pixels == picture->pixels);
        }
        QFile::remove(file);
        QVERIFY2(peakResidentKiB() - before < 64 * 1024,
            qPrintable(QStringLiteral("peak memory grew by %1 KiB").arg(peakResidentKiB() - before)));
    }

    // A progressive JPEG's decoder holds every coefficient of the picture
    // (6 bytes a pixel in 4:4:4): that has a budget of its own, beside the
    // memory limit of the rest. Here the limit is 16 MiB and the coefficients
    // take 22 MiB; in the program it is 256 MiB, which a 46-megapixel photo's
    // coefficients pass.
    void largeProgressiveJpegOpens()
    {
        const QImage image = photoLike(2400, 1600);
        const QString ppm = m_folder.write(QStringLiteral("large.ppm"), toPpm(image));
        const QString jpeg = m_folder.filePath(QStringLiteral("large-progressive.jpg"));
        QProcess cjpeg;
        cjpeg.setStandardOutputFile(jpeg);
        cjpeg.start(QStringLiteral("cjpeg"),
            { QStringLiteral("-progressive"), QStringLiteral("-sample"), QStringLiteral("1x1"),
                QStringLiteral("-quality"), QStringLiteral("90"), ppm });
        QVERIFY2(
            cjpeg.waitForFinished(60000) && cjpeg.exitCode() == 0, cjpeg.readAllStandardError().constData());
        picture::PictureReadOptions options;
        options.maxPictureBytes = std::int64_t { 16 } << 20;
        QString error;
        const auto picture = picture::readPictureFile(jpeg, options, &error);
        QVERIFY2(picture, qPrintable(error));
        QCOMPARE(picture->width, 2400);
        QCOMPARE(picture->height, 1600);
        QCOMPARE(picture->pixels.width(), 50); // the tile source's grid
        // Decoded, not grey: the middle is the picture's.
        QVERIFY(channelDistance(picture->pixels.pixel(25, 16), image.pixel(1224, 792)) < 48);
    }

    // What cannot even be opened as a file says why, and a FIFO is not
    // waited on.
    void unopenablePathsSayWhy_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing") << "missing" << QStringLiteral("ファイルが見つかりません。");
        QTest::newRow("folder") << "folder"
                                << QStringLiteral("フォルダーです。画像ファイルを選んでください。");
#ifdef Q_OS_UNIX
        QTest::newRow("FIFO") << "fifo" << QStringLiteral("通常のファイルではありません。");
        QTest::newRow("no permission") << "unreadable" << QStringLiteral("ファイルを読む権限がありません。");
#endif
    }

    void unopenablePathsSayWhy()
    {
        QFETCH(QString, what);
        QFETCH(QString, reason);
        QString file = m_folder.filePath(what);
        if (what == QLatin1String("missing")) {
            file = m_folder.filePath(QStringLiteral("no-such-folder/picture.png"));
        } else if (what == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(file));
#ifdef Q_OS_UNIX
        } else if (what == QLatin1String("fifo")) {
            QFile::remove(file);
            QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
        } else if (what == QLatin1String("unreadable")) {
            if (::geteuid() == 0)
                QSKIP("root reads every file");
            m_folder.write(what, encodePng(blank(4, 4)));
            QVERIFY(QFile::setPermissions(file, QFileDevice::WriteOwner));
#endif
        }
        QString error;
        QVERIFY(!picture::readPictureFile(file, {}, &error));
        QCOMPARE(error, reason);
    }

    void brokenFilesShowWhatCouldBeDecoded_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("intact"); // when the first row must come out as from this file
        const QImage image = photoLike(64, 240);
        const QByteArray jpeg = encodeJpeg(image);
        const QByteArray progressive = encodeJpeg(image, 90, true);
        QByteArray damaged = jpeg;
        for (qsizetype i = damaged.size() * 2 / 3; i < damaged.size() * 2 / 3 + 40; ++i)
            damaged[i] = static_cast<char>(damaged[i] ^ 0x5A);
        QTest::newRow("JPEG cut in half") << jpeg.left(jpeg.size() / 2) << "half.jpg" << jpeg;
        QTest::newRow("progressive JPEG cut in half")
            << progressive.left(progressive.size() / 2) << "half-p.jpg" << QByteArray();
        QTest::newRow("JPEG with damaged data") << damaged << "damaged.jpg" << jpeg;
    }

    void brokenFilesShowWhatCouldBeDecoded()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, name);
        QFETCH(QByteArray, intact);
        picture::PictureReadOptions full;
        full.fitLimit = 0;
        const auto picture = picture::readPictureFile(m_folder.write(name, bytes), full);
        // Refusing would be acceptable too; these files happen to decode in part.
        QVERIFY(picture);
        QCOMPARE(picture->width, 64);
        QCOMPARE(picture->height, 240);
        QCOMPARE(picture->pixels.width(), 64);
        QCOMPARE(picture->pixels.height(), 240);
        if (!intact.isEmpty()) {
            const auto reference
                = picture::readPictureFile(m_folder.write(QStringLiteral("intact.jpg"), intact), full);
            QVERIFY(reference);
            for (int x = 0; x < 64; ++x)
                QCOMPARE(picture->pixels.pixel(x, 0), reference->pixels.pixel(x, 0));
        }
    }

    // A bitmap's pixels all come from its data: one whose data is shorter
    // than its header says is broken, never shown with what the memory held.
    void bitmapsCutShortAreBroken_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("format"); // "bmp": a file as well; "dib": the clipboard's
        const QImage picture = photoLike(64, 48);
        const QByteArray bmp = bitmapFile(picture);
        const QByteArray dib = bmp.mid(14);
        const int stride = 64 * 3;
        QTest::newRow("a BMP file cut short") << bmp.left(bmp.size() * 2 / 3) << QByteArray("bmp");
        QTest::newRow("a BMP file without its last byte") << bmp.chopped(1) << QByteArray("bmp");
        QTest::newRow("a 64 x 48 DIB with 3 rows of data") << dib.left(40 + 3 * stride) << QByteArray("dib");
        QTest::newRow("a DIB whose biSizeImage is 10")
            << bitmapFile(picture, 10).mid(14).left(40 + 10) << QByteArray("dib");
        const QList<QRgb> palette { qRgb(255, 0, 0), qRgb(0, 0, 255) };
        // Two rows of four pixels, cut in the middle of a run's count and colour.
        QTest::newRow("a run-length encoded BMP cut short") << runLengthBitmapFile(4, 2, palette,
            QByteArray::fromHex("0401"
                                "0000"
                                "04")) << QByteArray("bmp");
        QTest::newRow("a run-length encoded BMP without its last row") << runLengthBitmapFile(4, 2, palette,
            QByteArray::fromHex("0401"
                                "0000")) << QByteArray("bmp");
    }

    void bitmapsCutShortAreBroken()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, format);
        // The same bytes are read again and again: no run may show memory.
        for (int attempt = 0; attempt < 3; ++attempt)
            QVERIFY(readHeld(bytes, format.constData()).isNull());
        if (format == "bmp") {
            QString error;
            QVERIFY(
                !picture::readPictureFile(m_folder.write(QStringLiteral("short.bmp"), bytes), {}, &error));
            QCOMPARE(error, QStringLiteral("ファイルが壊れているか、途中で切れています。"));
        }
    }

    void completeBitmapsAreReadWhole_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("format");
        const QByteArray bmp = bitmapFile(photoLike(64, 48));
        QTest::newRow("a BMP file") << bmp << QByteArray("bmp");
        QTest::newRow("a BMP file with bytes after its pixels")
            << bmp + QByteArray(7, 'x') << QByteArray("bmp");
        QTest::newRow("a DIB") << bmp.mid(14) << QByteArray("dib");
        QTest::newRow("a DIB without biSizeImage")
            << bitmapFile(photoLike(64, 48), 0).mid(14) << QByteArray("dib");
    }

    void completeBitmapsAreReadWhole()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, format);
        const QImage image = readHeld(bytes, format.constData());
        QCOMPARE(image.convertToFormat(QImage::Format_RGB32),
            photoLike(64, 48).convertToFormat(QImage::Format_RGB32));
    }

    // The pixels a run-length encoding jumps over or leaves at the end of a
    // line are transparent; the surface shows its background there.
    void runLengthSkippedPixelsAreTransparent()
    {
        const QList<QRgb> palette { qRgb(255, 0, 0), qRgb(0, 0, 255) };
        // Bottom row: four blue, then the end of the line. Top row: a jump
        // two to the right, two red, the end of the bitmap.
        const QByteArray file = runLengthBitmapFile(4, 2, palette,
            QByteArray::fromHex("0401"
                                "0000"
                                "00020200"
                                "0200"
                                "0001"));
        for (int attempt = 0; attempt < 3; ++attempt) {
            const auto picture = picture::readPictureFile(m_folder.write(QStringLiteral("jump.bmp"), file));
            QVERIFY(picture);
            QVERIFY(picture->pixels.hasAlpha());
            const tile::Pixel background = tile::rgb(10, 220, 90);
            tile::Surface surface(1, 1, 0, background);
            surface.assignPicture(*picture);
            const tile::Raster shown = surface.innerImage();
            const tile::Pixel red = tile::rgb(255, 0, 0), blue = tile::rgb(0, 0, 255);
            const std::array<tile::Pixel, 8> expected { background, background, red, red, blue, blue, blue,
                blue };
            for (int y = 0; y < 2; ++y)
                for (int x = 0; x < 4; ++x)
                    QCOMPARE(shown.pixel(x, y), expected[static_cast<std::size_t>(y * 4 + x)]);
        }
        // The same codes ending in full rows need no transparency.
        const auto whole = picture::readPictureFile(m_folder.write(QStringLiteral("whole.bmp"),
            runLengthBitmapFile(4, 2, palette,
                QByteArray::fromHex("0401"
                                    "0000"
                                    "0400"
                                    "0001"))));
        QVERIFY(whole);
        QVERIFY(!whole->pixels.hasAlpha());
    }

    void formatIsDecidedByContent_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        const QImage image = photoLike(24, 16);
        QByteArray bmp;
        {
            QBuffer buffer(&bmp);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "bmp");
        }
        QTest::newRow("JPEG named .gif") << "photo.gif" << encodeJpeg(image);
        QTest::newRow("BMP named .jpg") << "photo.jpg" << bmp;
        QTest::newRow("JPEG with no name suffix") << "photo" << encodeJpeg(image);
        QTest::newRow("PNG named .bmp") << "photo.bmp" << encodePng(image);
    }

    void formatIsDecidedByContent()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        const auto picture = picture::readPictureFile(m_folder.write(name, bytes));
        QVERIFY(picture);
        QCOMPARE(picture->width, 24);
        QCOMPARE(picture->height, 16);
    }

    void jpegIsDecodedAtReducedScale_data()
    {
        QTest::addColumn<int>("storedWidth");
        QTest::addColumn<int>("storedHeight");
        QTest::addColumn<int>("orientation");
        QTest::addColumn<int>("fitLimit");
        QTest::addColumn<int>("uprightWidth");
        QTest::addColumn<int>("uprightHeight");
        QTest::addColumn<int>("rasterWidth");
        QTest::addColumn<int>("rasterHeight");
        // Decoded at the smallest DCT scale that still gives eight times the
        // tile source in each direction (1/8, 1/2, 1/8, 1), straight into
        // the tile source's grid, the engine's fit of the upright size.
        QTest::newRow("wide: 1/8") << 3200 << 1600 << 1 << 50 << 3200 << 1600 << 50 << 25;
        QTest::newRow("1/4 too small across, 1/2") << 1601 << 803 << 1 << 50 << 1601 << 803 << 50 << 25;
        QTest::newRow("tall: 1/8") << 700 << 3300 << 1 << 50 << 700 << 3300 << 11 << 50;
        QTest::newRow("small: full size") << 300 << 200 << 1 << 50 << 300 << 200 << 50 << 33;
        QTest::newRow("stored on its side") << 3200 << 1600 << 6 << 50 << 1600 << 3200 << 25 << 50;
        QTest::newRow("full size asked for") << 1601 << 803 << 1 << 0 << 1601 << 803 << 1601 << 803;
    }

    void jpegIsDecodedAtReducedScale()
    {
        QFETCH(int, storedWidth);
        QFETCH(int, storedHeight);
        QFETCH(int, orientation);
        QFETCH(int, fitLimit);
        QByteArray jpeg = encodeJpeg(blank(storedWidth, storedHeight), 50);
        if (orientation != 1)
            jpeg = withExif(jpeg, exifBlock(orientation, false));
        picture::PictureReadOptions options;
        options.fitLimit = fitLimit;
        const auto picture
            = picture::readPictureFile(m_folder.write(QStringLiteral("scaled.jpg"), jpeg), options);
        QVERIFY(picture);
        QTEST(picture->width, "uprightWidth");
        QTEST(picture->height, "uprightHeight");
        QTEST(picture->pixels.width(), "rasterWidth");
        QTEST(picture->pixels.height(), "rasterHeight");
    }

    void exifOrientationTurnsJpegUpright_data()
    {
        QTest::addColumn<int>("orientation");
        QTest::addColumn<bool>("bigEndian");
        QTest::addColumn<bool>("sideways");
        // Where the stored quarters (red top left, green top right, blue
        // bottom left, white bottom right) appear upright: top left, top
        // right, bottom left, bottom right.
        QTest::addColumn<QList<QColor>>("quarters");
        const QColor r = Qt::red, g = Qt::green, b = Qt::blue, w = Qt::white;
        QTest::newRow("1 as stored") << 1 << false << false << QList<QColor> { r, g, b, w };
        QTest::newRow("2 mirrored") << 2 << true << false << QList<QColor> { g, r, w, b };
        QTest::newRow("3 half turn") << 3 << false << false << QList<QColor> { w, b, g, r };
        QTest::newRow("4 upside down") << 4 << true << false << QList<QColor> { b, w, r, g };
        QTest::newRow("5 transposed") << 5 << false << true << QList<QColor> { r, b, g, w };
        QTest::newRow("6 turned right (big-endian)") << 6 << true << true << QList<QColor> { b, r, w, g };
        QTest::newRow("6 turned right (little-endian)") << 6 << false << true << QList<QColor> { b, r, w, g };
        QTest::newRow("7 transverse") << 7 << true << true << QList<QColor> { w, g, b, r };
        QTest::newRow("8 turned left") << 8 << false << true << QList<QColor> { g, w, r, b };
    }

    void exifOrientationTurnsJpegUpright()
    {
        QFETCH(int, orientation);
        QFETCH(bool, bigEndian);
        QFETCH(bool, sideways);
        QFETCH(QList<QColor>, quarters);
        QImage stored(64, 32, QImage::Format_RGB32);
        stored.fill(Qt::white);
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 64; ++x) {
                if (y < 16)
                    stored.setPixel(x, y, x < 32 ? qRgb(255, 0, 0) : qRgb(0, 255, 0));
                else if (x < 32)
                    stored.setPixel(x, y, qRgb(0, 0, 255));
            }
        }
        const QByteArray jpeg = withExif(encodeJpeg(stored, 95), exifBlock(orientation, bigEndian));
        const QString file = m_folder.write(QStringLiteral("oriented-%1.jpg").arg(orientation), jpeg);
        picture::PictureReadOptions full;
        full.fitLimit = 0;
        const auto picture = picture::readPictureFile(file, full);
        QVERIFY(picture);
        QCOMPARE(picture->width, sideways ? 32 : 64);
        QCOMPARE(picture->height, sideways ? 64 : 32);
        const int w = picture->pixels.width(), h = picture->pixels.height();
        const std::array<QPoint, 4> centres { QPoint(w / 4, h / 4), QPoint(3 * w / 4, h / 4),
            QPoint(w / 4, 3 * h / 4), QPoint(3 * w / 4, 3 * h / 4) };
        for (int i = 0; i < 4; ++i) {
            const tile::Pixel p = picture->pixels.pixel(centres[i].x(), centres[i].y());
            QVERIFY2(
                channelDistance(p, quarters[i].rgb()) < 24, qPrintable(QStringLiteral("quarter %1").arg(i)));
        }
        // Pixel by pixel, the same picture Qt's own reader turns upright.
        QImageReader qt(file);
        qt.setAutoTransform(true);
        const QImage upright = qt.read();
        QCOMPARE(upright.size(), QSize(w, h));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                QVERIFY(channelDistance(picture->pixels.pixel(x, y), upright.pixel(x, y)) <= 4);
    }

    void malformedExifMeansUpright()
    {
        const QByteArray good = exifBlock(6, true);
        const auto data = reinterpret_cast<const unsigned char*>(good.constData());
        QCOMPARE(picture::exifOrientation(data, static_cast<std::size_t>(good.size())), 6);
        // Cut anywhere short of the value, the block says nothing.
        for (int length = 0; length < 26; ++length)
            QCOMPARE(picture::exifOrientation(data, static_cast<std::size_t>(length)), 1);
        struct Case {
            const char* what;
            std::vector<std::pair<int, char>> changes; // byte offset, new value
        };
        const Case cases[] = {
            { "not TIFF", { { 8, '\x2B' } } },
            { "directory past the end", { { 13, '\x7F' } } },
            { "no orientation entry", { { 17, '\x13' } } },
            { "entries past the end", { { 15, '\x40' }, { 17, '\x13' } } },
            { "not a SHORT", { { 19, '\x04' } } },
            { "orientation 9", { { 25, '\x09' } } },
            { "orientation 0", { { 25, '\x00' } } },
        };
        for (const Case& c : cases) {
            QByteArray bad = good;
            for (const auto& [at, value] : c.changes)
                bad[at] = value;
            QVERIFY2(picture::exifOrientation(reinterpret_cast<const unsigned char*>(bad.constData()),
                         static_cast<std::size_t>(bad.size()))
                    == 1,
                c.what);
        }
    }

    void topDownBmpHasItsTrueHeight()
    {
        const auto picture
            = picture::readPictureFile(m_folder.write(QStringLiteral("topdown.bmp"), topDownBmp()));
        QVERIFY(picture);
        QCOMPARE(picture->width, 3);
        QCOMPARE(picture->height, 2);
        QCOMPARE(picture->pixels.pixel(0, 0), tile::rgb(255, 0, 0));
        QCOMPARE(picture->pixels.pixel(2, 0), tile::rgb(0, 0, 255));
        QCOMPARE(picture->pixels.pixel(0, 1), tile::rgb(255, 255, 255));
    }

    void animationGivesItsFirstFrame_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("GIF") << "animated.gif";
        QTest::newRow("WebP") << "animated.webp";
        QTest::newRow("TIFF of three pages") << "pages.tif";
    }

    void animationGivesItsFirstFrame()
    {
        QFETCH(QString, name);
        QList<QImage> frames;
        for (const QRgb colour : { qRgb(255, 0, 0), qRgb(0, 0, 255), qRgb(0, 255, 0) }) {
            frames.append(QImage(6, 4, QImage::Format_RGB32));
            frames.last().fill(colour);
        }
        QString file = m_folder.filePath(name);
        if (name.endsWith(QLatin1String(".gif"))) {
            SKIP_WITHOUT_HOST_TOOLS();
            const QString failure = magick({ QStringLiteral("-size"), QStringLiteral("6x4"),
                QStringLiteral("xc:red"), QStringLiteral("xc:blue"), QStringLiteral("xc:lime"), file });
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
        } else if (name.endsWith(QLatin1String(".webp"))) {
            QList<QByteArray> encoded;
            for (const QImage& frame : frames)
                encoded.append(encodeWith(frame, "webp", 100));
            file = m_folder.write(name, animatedWebp(encoded, 6, 4));
        } else {
            file = m_folder.write(name, uncompressedTiff(frames));
        }
        QCOMPARE(QImageReader(file).imageCount(), 3);
        const auto picture = picture::readPictureFile(file);
        QVERIFY(picture);
        QCOMPARE(picture->width, 6);
        QCOMPARE(picture->height, 4);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x)
                QCOMPARE(picture->pixels.pixel(x, y), tile::rgb(255, 0, 0));
    }

    void transparencyShowsSurfaceBackground_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("GIF") << "holes.gif";
        QTest::newRow("PNG") << "holes.png";
        QTest::newRow("WebP") << "holes.webp";
        QTest::newRow("TIFF") << "holes.tif";
    }

    void transparencyShowsSurfaceBackground()
    {
        QFETCH(QString, name);
        QImage image(8, 4, QImage::Format_ARGB32);
        image.fill(qRgb(200, 30, 60));
        for (int x = 0; x < 8; x += 2)
            image.setPixel(x, 1, qRgba(0, 0, 0, 0));
        QString file;
        if (name.endsWith(QLatin1String(".gif"))) {
            SKIP_WITHOUT_HOST_TOOLS();
            const QString png = m_folder.write(QStringLiteral("holes-source.png"), encodePng(image));
            file = m_folder.filePath(name);
            const QString failure = magick({ png, file });
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
        } else {
            const QByteArray format = QFileInfo(name).suffix().toLatin1();
            file
                = m_folder.write(name, encodeWith(image, format == "tif" ? "tiff" : format.constData(), 100));
        }
        const auto picture = picture::readPictureFile(file);
        QVERIFY(picture);
        QVERIFY(picture->pixels.hasAlpha());
        const tile::Pixel background = tile::rgb(10, 220, 90);
        tile::Surface surface(1, 1, 0, background);
        surface.assignPicture(*picture);
        const tile::Raster shown = surface.innerImage();
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 8; ++x) {
                const bool hole = y == 1 && x % 2 == 0;
                QCOMPARE(shown.pixel(x, y), hole ? background : tile::rgb(200, 30, 60));
            }
        }
    }

    // A PNG, a lossless WebP and a TIFF of a picture give the very tile its
    // BMP gives, through the pipeline driver.
    void otherFormatsGiveTheExactTile_data()
    {
        QTest::addColumn<QString>("format");
        QTest::newRow("PNG") << "png";
        QTest::newRow("lossless WebP") << "webp";
        QTest::newRow("TIFF") << "tiff";
        // Strips of 8 rows, shared by two threads where there are two
        // processors; the differences undone by the reader.
        QTest::newRow("LZW TIFF with a predictor, in strips") << "tiff-lzw";
    }

    void otherFormatsGiveTheExactTile()
    {
        QFETCH(QString, format);
        const QImage image = photoLike(300, 200);
        const QString bench = QStringLiteral(TESSALO_BINARY_DIR "/bench/tessalo-bench");
        const auto tileOf = [&](const QString& in) {
            const QString out = in + QStringLiteral(".tile.bmp");
            QProcess run;
            run.start(bench, { in, out });
            if (!run.waitForFinished(60000) || run.exitCode() != 0)
                return QByteArray();
            QFile f(out);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        const QByteArray reference
            = tileOf(m_folder.write(QStringLiteral("exact.bmp"), encodeWith(image, "bmp")));
        QVERIFY(!reference.isEmpty());
        // Named .jpg: the content decides.
        QString file = m_folder.filePath(QStringLiteral("exact-%1.jpg").arg(format));
        if (format == QLatin1String("tiff-lzw")) {
            SKIP_WITHOUT_HOST_TOOLS();
            // Written as .tif and renamed: a "TIFF:" prefix would hide the
            // name from the host tools' translation under wine.
            const QString tif = m_folder.filePath(QStringLiteral("exact-tiff-lzw.tif"));
            QFile::remove(tif);
            QFile::remove(file);
            const QString failure
                = magick({ m_folder.filePath(QStringLiteral("exact.bmp")), QStringLiteral("-compress"),
                    QStringLiteral("LZW"), QStringLiteral("-define"), QStringLiteral("tiff:predictor=2"),
                    QStringLiteral("-define"), QStringLiteral("tiff:rows-per-strip=8"), tif });
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
            QVERIFY(QFile::rename(tif, file));
        } else {
            file = m_folder.write(QStringLiteral("exact-%1.jpg").arg(format),
                encodeWith(image, qPrintable(format), format == QLatin1String("webp") ? 100 : -1));
        }
        const QByteArray tile = tileOf(file);
        QVERIFY(!tile.isEmpty());
        QCOMPARE(QImage::fromData(tile).size(), QSize(100, 66));
        QVERIFY(tile == reference);
    }

    void otherFormatsTurnUprightByTheirOrientation_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<int>("orientation");
        QTest::addColumn<QList<QColor>>("quarters"); // as in exifOrientationTurnsJpegUpright
        const QColor r = Qt::red, g = Qt::green, b = Qt::blue, w = Qt::white;
        QTest::newRow("PNG, 6 turned right") << "png" << 6 << QList<QColor> { b, r, w, g };
        QTest::newRow("PNG, 3 half turn") << "png" << 3 << QList<QColor> { w, b, g, r };
        QTest::newRow("WebP, 8 turned left") << "webp" << 8 << QList<QColor> { g, w, r, b };
        QTest::newRow("WebP, 2 mirrored") << "webp" << 2 << QList<QColor> { g, r, w, b };
        QTest::newRow("TIFF, 6 turned right") << "tiff" << 6 << QList<QColor> { b, r, w, g };
    }

    void otherFormatsTurnUprightByTheirOrientation()
    {
        QFETCH(QString, format);
        QFETCH(int, orientation);
        QFETCH(QList<QColor>, quarters);
        QImage stored(64, 32, QImage::Format_RGB32);
        stored.fill(Qt::white);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 64; ++x)
                if (y < 16 || x < 32)
                    stored.setPixel(
                        x, y, y < 16 ? (x < 32 ? qRgb(255, 0, 0) : qRgb(0, 255, 0)) : qRgb(0, 0, 255));
        const QByteArray exif = exifBlock(orientation, false);
        QString file;
        if (format == QLatin1String("png")) {
            file = m_folder.write(QStringLiteral("oriented.png"), pngWithExif(encodePng(stored), exif));
        } else if (format == QLatin1String("webp")) {
            file = m_folder.write(
                QStringLiteral("oriented.webp"), webpWithExif(encodeWith(stored, "webp", 100), 64, 32, exif));
        } else {
            file = m_folder.write(QStringLiteral("oriented.tif"),
                uncompressedTiff({ stored }, static_cast<unsigned>(orientation)));
        }
        const auto picture = picture::readPictureFile(file);
        QVERIFY(picture);
        const bool sideways = orientation >= 5;
        QCOMPARE(picture->width, sideways ? 32 : 64);
        QCOMPARE(picture->height, sideways ? 64 : 32);
        const int w = picture->pixels.width(), h = picture->pixels.height();
        // The pixels may be the tile source's grid already: upright too.
        QVERIFY(w <= picture->width && h <= picture->height);
        QCOMPARE(w > h, !sideways);
        const std::array<QPoint, 4> centres { QPoint(w / 4, h / 4), QPoint(3 * w / 4, h / 4),
            QPoint(w / 4, 3 * h / 4), QPoint(3 * w / 4, 3 * h / 4) };
        for (int i = 0; i < 4; ++i)
            QVERIFY2(picture->pixels.pixel(centres[i].x(), centres[i].y()) == quarters[i].rgb(),
                qPrintable(QStringLiteral("quarter %1").arg(i)));
    }

    // Every kind of TIFF Qt's reader reads gives the very pixels it gives,
    // whichever way the reader takes it (converted here, raw, through
    // libtiff's RGBA interface, or JPEG strips through libjpeg-turbo).
    void tiffKindsGiveQtsPixels_data()
    {
        QTest::addColumn<bool>("alpha");
        QTest::addColumn<QStringList>("arguments"); // how ImageMagick writes it
        const auto row = [](const char* name, bool alpha, const char* arguments) {
            QTest::newRow(name) << alpha << QString::fromLatin1(arguments).split(QLatin1Char(' '));
        };
        row("8-bit RGB, LZW strips", false, "-compress LZW");
        row("8-bit RGB, LZW with a predictor", false, "-compress LZW -define tiff:predictor=2");
        row("8-bit RGB, deflated strips", false, "-compress Zip -define tiff:rows-per-strip=8");
        row("8-bit RGB, deflated strips with a predictor", false,
            "-compress Zip -define tiff:rows-per-strip=8 -define tiff:predictor=2");
        row("16-bit RGB, deflated with a predictor", false,
            "-depth 16 -compress Zip -define tiff:predictor=2");
        row("grey, 8 bits, deflated", false, "-colorspace Gray -compress Zip");
        row("8-bit RGB, deflated tiles", false, "-compress Zip -define tiff:tile-geometry=32x32");
        row("8-bit RGB, deflated tiles with a predictor", false,
            "-compress Zip -define tiff:tile-geometry=32x32 -define tiff:predictor=2");
        row("8-bit RGB, PackBits", false, "-compress RLE");
        row("8-bit RGB, planes apart", false, "-interlace Plane");
        row("RGBA, unassociated alpha", true, "-define tiff:alpha=unassociated -compress LZW");
        row("RGBA, associated alpha", true, "-define tiff:alpha=associated");
        row("16-bit RGB", false, "-depth 16");
        row("16-bit RGBA", true, "-depth 16");
        row("16-bit floating-point RGB", false, "-define quantum:format=floating-point -depth 16");
        row("32-bit floating-point RGB", false, "-define quantum:format=floating-point -depth 32");
        row("grey, 8 bits", false, "-colorspace Gray");
        row("grey, 16 bits", false, "-colorspace Gray -depth 16");
        row("grey, 4 bits", false, "-colorspace Gray -depth 4");
        row("bilevel, Group 4 fax", false, "-monochrome -compress Group4");
        row("palette of 200 colours", false, "-colors 200 -type Palette");
        row("palette of 12 colours, 4 bits", false, "-colors 12 -type Palette");
        row("CMYK", false, "-colorspace CMYK");
        row("YCbCr", false, "-colorspace YCbCr -compress None");
        row("JPEG-compressed YCbCr", false, "-compress JPEG -quality 90");
    }

    // LZW strips (which the reader decodes itself) give the very pixels Qt's
    // reader, through libtiff's decoder, gives: a picture of long strings
    // and one of noise, whose codes fill the table again and again.
    void lzwTiffGivesQtsPixels_data()
    {
        QTest::addColumn<QImage>("image");
        QTest::newRow("photo-like") << photoLike(600, 400);
        QTest::newRow("noise") << noisy(300, 200);
    }

    void lzwTiffGivesQtsPixels()
    {
        QFETCH(QImage, image);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        QVERIFY(buffer.open(QIODevice::WriteOnly));
        QImageWriter writer(&buffer, "tiff");
        writer.setCompression(1); // LZW
        QVERIFY2(writer.write(image), qPrintable(writer.errorString()));
        const QString file = m_folder.write(QStringLiteral("lzw.tif"), bytes);
        QImageReader qt(file);
        const QImage expected = qt.read().convertToFormat(QImage::Format_RGB32);
        QVERIFY2(!expected.isNull(), qPrintable(qt.errorString()));
        picture::PictureReadOptions full;
        full.fitLimit = 0;
        QString error;
        const auto picture = picture::readPictureFile(file, full, &error);
        QVERIFY2(picture, qPrintable(error));
        QCOMPARE(QSize(picture->pixels.width(), picture->pixels.height()), expected.size());
        for (int y = 0; y < expected.height(); ++y) {
            for (int x = 0; x < expected.width(); ++x) {
                if (picture->pixels.pixel(x, y) != tile::Pixel { expected.pixel(x, y) })
                    QFAIL(qPrintable(QStringLiteral("(%1, %2): %3, Qt %4")
                                         .arg(x)
                                         .arg(y)
                                         .arg(picture->pixels.pixel(x, y), 8, 16)
                                         .arg(expected.pixel(x, y), 8, 16)));
            }
        }
    }

    void tiffKindsGiveQtsPixels()
    {
        SKIP_WITHOUT_HOST_TOOLS();
        QFETCH(bool, alpha);
        QFETCH(QStringList, arguments);
        QImage image = photoLike(67, 45);
        if (alpha) {
            image.convertTo(QImage::Format_ARGB32);
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    image.setPixel(
                        x, y, (image.pixel(x, y) & 0xFFFFFF) | static_cast<QRgb>((x * 255 / 66) << 24));
        }
        const QString source = m_folder.write(QStringLiteral("kind-source.png"), encodePng(image));
        const QString file = m_folder.filePath(QStringLiteral("kind.tif"));
        QFile::remove(file);
        const QString failure = magick(QStringList { source } + arguments + QStringList { file });
        QVERIFY2(failure.isEmpty(), qPrintable(failure));

        QImageReader qt(file);
        const QImage reference = qt.read();
        QVERIFY2(!reference.isNull(), qPrintable(qt.errorString()));
        const QImage expected
            = reference.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        picture::PictureReadOptions full;
        full.fitLimit = 0;
        QString error;
        const auto picture = picture::readPictureFile(file, full, &error);
        QVERIFY2(picture, qPrintable(error));
        QCOMPARE(QSize(picture->pixels.width(), picture->pixels.height()), expected.size());
        QCOMPARE(picture->pixels.hasAlpha(), alpha);
        for (int y = 0; y < expected.height(); ++y) {
            for (int x = 0; x < expected.width(); ++x) {
                const QRgb want = expected.pixel(x, y);
                const tile::Pixel got = picture->pixels.pixel(x, y);
                // Where nothing shows, the colour does not matter.
                if (alpha ? qAlpha(want) == 0 && tile::alphaOf(got) == 0
                          : (got & 0xFFFFFF) == (want & 0xFFFFFF))
                    continue;
                QVERIFY2(got == want,
                    qPrintable(QStringLiteral("(%1, %2): %3, Qt %4")
                                   .arg(x)
                                   .arg(y)
                                   .arg(got, 8, 16)
                                   .arg(want, 8, 16)));
            }
        }
    }

    // Cut short or damaged, a PNG, WebP or TIFF is refused, and says so.
    void brokenOtherFormatsAreRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("name");
        const QImage image = photoLike(64, 48);
        for (const char* format : { "png", "webp", "tiff" }) {
            const QByteArray good = encodeWith(image, format, 100);
            // Damage that the format lets a decoder see: PNG's checksums
            // cover its data, WebP's lossless code tables follow its header,
            // and TIFF's directory (where Qt puts it, at the offset in its
            // header) says where everything is.
            qsizetype at = good.size() / 2;
            if (qstrcmp(format, "webp") == 0)
                at = 30;
            else if (qstrcmp(format, "tiff") == 0)
                at = static_cast<unsigned char>(good[4]) | static_cast<unsigned char>(good[5]) << 8;
            QByteArray damaged = good;
            for (qsizetype i = at; i < at + 48 && i < good.size(); ++i)
                damaged[i] = static_cast<char>(damaged[i] ^ 0x5A);
            QTest::addRow("%s cut in half", format)
                << good.left(good.size() / 2) << QStringLiteral("half.%1").arg(format);
            QTest::addRow("%s damaged", format) << damaged << QStringLiteral("damaged.%1").arg(format);
            QTest::addRow("%s cut after its header", format)
                << good.left(40) << QStringLiteral("header.%1").arg(format);
        }
        // A deflated strip whose stream is damaged, and one that ends before
        // the strip's last row.
        const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
        QByteArray samples;
        for (int y = 0; y < rgb.height(); ++y)
            samples.append(reinterpret_cast<const char*>(rgb.constScanLine(y)), 3 * rgb.width());
        QByteArray damaged = qCompress(samples).mid(4);
        for (qsizetype i = damaged.size() / 2; i < damaged.size() / 2 + 16; ++i)
            damaged[i] = static_cast<char>(damaged[i] ^ 0x5A);
        QTest::newRow("tiff of a damaged deflate stream")
            << testtiff::withSamples(64, 48, 3, damaged, 2) << QStringLiteral("damaged-strip.tif");
        QTest::newRow("tiff of a deflate stream that ends early") << testtiff::withSamples(64, 48, 3,
            qCompress(samples.left(samples.size() / 2)).mid(4), 2) << QStringLiteral("short-strip.tif");
        // LZW codes of grey strips: of 4 x 2, three bytes and the end; of
        // 128 x 48 (long enough for strings to be copied 8 bytes at a time),
        // a code past the table made so far.
        QTest::newRow("tiff of LZW codes that end before the strip") << testtiff::withSamples(4, 2, 1,
            testtiff::lzwCodes({ 256, 10, 20, 30, 257 }), 1, 0, 5) << QStringLiteral("short-lzw.tif");
        std::vector<unsigned> past { 256, 10, 20, 300 };
        past.resize(past.size() + 128 * 48, 30);
        past.push_back(257);
        QTest::newRow("tiff of an LZW code past its table") << testtiff::withSamples(
            128, 48, 1, testtiff::lzwCodes(past), 1, 0, 5) << QStringLiteral("past-lzw.tif");
    }

    void brokenOtherFormatsAreRefused()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, name);
        QString error;
        QVERIFY(!picture::readPictureFile(m_folder.write(name, bytes), {}, &error));
        QCOMPARE(error, QStringLiteral("ファイルが壊れているか、途中で切れています。"));
    }

    void clipboardImageBecomesStraightAlphaPicture()
    {
        QVERIFY(!picture::pictureFromImage(QImage()));

        QImage premultiplied(2, 1, QImage::Format_ARGB32_Premultiplied);
        premultiplied.setPixel(0, 0, qRgba(100, 50, 0, 128)); // (200, 100, 0) at half cover
        premultiplied.setPixel(1, 0, qRgba(10, 20, 30, 255));
        const auto picture = picture::pictureFromImage(premultiplied);
        QVERIFY(picture);
        QVERIFY(picture->pixels.hasAlpha());
        const tile::Pixel half = picture->pixels.pixel(0, 0);
        QCOMPARE(tile::alphaOf(half), 128);
        QVERIFY(std::abs(tile::redOf(half) - 200) <= 2 && std::abs(tile::greenOf(half) - 100) <= 2);

        QImage opaque(3, 3, QImage::Format_ARGB32);
        opaque.fill(qRgba(1, 2, 3, 255));
        const auto flat = picture::pictureFromImage(opaque);
        QVERIFY(flat);
        QVERIFY(!flat->pixels.hasAlpha());

        // The picture's pixels are its own: writing them (the raster is the
        // only user of its memory, so it writes in place) leaves the
        // caller's image alone.
        auto own = picture::pictureFromImage(opaque);
        QVERIFY(own->pixels.isDetached());
        own->pixels.detach();
        own->pixels.setPixel(0, 0, tile::rgb(255, 255, 255));
        QCOMPARE(opaque.pixel(0, 0), qRgba(1, 2, 3, 255));
    }

    // An image of a format without alpha is opaque, whatever its pixels'
    // unused top byte holds: Qt's TIFF reader leaves a grey picture's alpha
    // there, and an image from another program may hold anything.
    void imageWithoutAlphaIsOpaque_data()
    {
        QTest::addColumn<QImage>("image");
        QTest::addColumn<QRgb>("colour");
        std::vector<std::uint32_t> words(64 * 48, 0x32C86414u);
        QTest::newRow("RGB32 with 0x32 in its top bytes")
            << QImage(reinterpret_cast<const uchar*>(words.data()), 64, 48, 256, QImage::Format_RGB32).copy()
            << qRgb(0xC8, 0x64, 0x14);
        if (QImageReader::supportedImageFormats().contains("tiff")) {
            QByteArray samples;
            for (int i = 0; i < 64 * 48; ++i)
                samples += QByteArray("\x64\x10", 2); // grey 100, alpha 16
            QByteArray tiff = testtiff::withSamples(64, 48, 2, qCompress(samples).mid(4), 1, 2);
            QBuffer buffer(&tiff);
            QImageReader reader(&buffer, "tiff");
            const QImage grey = reader.read();
            QVERIFY2(!grey.isNull(), qPrintable(reader.errorString()));
            QCOMPARE(grey.format(), QImage::Format_RGB32);
            QTest::newRow("grey and alpha TIFF through Qt's reader") << grey << qRgb(100, 100, 100);
        }
    }

    void imageWithoutAlphaIsOpaque()
    {
        QFETCH(QImage, image);
        QFETCH(QRgb, colour);
        for (const int fitLimit : { 0, 50 }) { // whole, and averaged onto the tile source's grid
            picture::PictureReadOptions options;
            options.fitLimit = fitLimit;
            const auto picture = picture::pictureFromImage(image, options);
            QVERIFY(picture);
            QVERIFY(!picture->pixels.hasAlpha());
            QCOMPARE(picture->pixels.pixel(0, 0), tile::Pixel { colour | 0xFF000000u });
        }
    }

    // A WebP file cut short by another program while it is read is refused
    // as cut short: the reader reads the file, never maps it (a mapped page
    // cut off the file would end the program).
    void webpCutWhileReadIsRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("cutAt");
        QTest::newRow("lossy, cut before its data") << encodeWith(photoLike(400, 300), "webp", 90) << 1;
        QTest::newRow("lossless, cut before its data") << encodeWith(photoLike(400, 300), "webp", 100) << 1;
        // Its data in more than one piece.
        QTest::newRow("lossy, cut after its first piece") << encodeWith(noisy(1500, 1200), "webp", 95) << 2;
    }

    void webpCutWhileReadIsRefused()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, cutAt);
        QVERIFY2(cutAt == 1 || bytes.size() > 1 << 20, qPrintable(QString::number(bytes.size())));
        const QString name = m_folder.write(QStringLiteral("cut.webp"), bytes);
        FileCutWhileRead file(name, cutAt);
        QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
        QString error;
        const auto picture = picture::readWebp(file, {}, &error);
        QVERIFY(file.cut());
        QVERIFY(!file.mappedWhenCut());
        QVERIFY(!picture);
        QCOMPARE(error, QStringLiteral("ファイルが壊れているか、途中で切れています。"));
    }

    // A WebP file is read a piece at a time, the pieces the decoder is done
    // with given back: the picture is the one its bytes give from memory.
    void webpReadInPiecesIsTheWholePicture_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("lossy, 1.7 MB") << encodeWith(noisy(1500, 1200), "webp", 95);
        QTest::newRow("lossless, 14 MB") << encodeWith(noisy(2400, 2000), "webp", 100);
    }

    void webpReadInPiecesIsTheWholePicture()
    {
        QFETCH(QByteArray, bytes);
        QString error;
        const auto read
            = picture::readPictureFile(m_folder.write(QStringLiteral("pieces.webp"), bytes), {}, &error);
        QVERIFY2(read, qPrintable(error));
        const auto held = picture::readPictureData(bytes, "webp", {}, &error);
        QVERIFY2(held, qPrintable(error));
        QVERIFY(read->pixels == held->pixels);
    }

    void tileSourceIsFaithfulToThePicture_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("progressive");
        QTest::addColumn<int>("largestRasterWidth");
        QTest::addColumn<double>("minimumDb");
        // Sides that do not divide by 8, so the decoded picture ends in partial blocks.
        QTest::newRow("large, at 1/8") << "jpeg" << 4003 << 2011 << false << 501 << 48.0;
        QTest::newRow("large progressive, DC scans only") << "jpeg" << 4003 << 2011 << true << 501 << 48.0;
        QTest::newRow("medium, at 1/2") << "jpeg" << 1203 << 803 << false << 602 << 48.0;
        // Qt's PNG reader decodes at a reduced size, row by row, but its
        // scaling strays a little further from the exact mean.
        QTest::newRow("large PNG, decoded reduced") << "png" << 2003 << 1011 << false << 800 << 47.5;
        // libwebp scales while it decodes (its own area average), lossy or
        // lossless, to eight times the tile source. A lossy picture is
        // scaled as Y, U and V before it becomes RGB, so where its colours
        // are clipped (the saturated patches here) the mean strays a little
        // more: 46 dB at half this size.
        QTest::newRow("large lossy WebP, decoded reduced") << "webp" << 4003 << 2011 << false << 50 << 48.0;
        QTest::newRow("large lossless WebP, decoded reduced")
            << "webp-lossless" << 2003 << 1011 << false << 50 << 55.0;
        // Each JPEG strip (ImageMagick writes 512 rows a strip) decoded at 1/8.
        QTest::newRow("large TIFF of JPEG strips, at 1/8")
            << "tiff-jpeg" << 2003 << 1011 << false << 50 << 48.0;
    }

    void tileSourceIsFaithfulToThePicture()
    {
        QFETCH(QString, format);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(bool, progressive);
        QFETCH(int, largestRasterWidth);
        QFETCH(double, minimumDb);
        const QImage image = photoLike(width, height);
        QString file;
        if (format == QLatin1String("tiff-jpeg")) {
            SKIP_WITHOUT_HOST_TOOLS();
            const QString png = m_folder.write(QStringLiteral("photo-source.png"), encodePng(image));
            file = m_folder.filePath(QStringLiteral("photo.tif"));
            const QString failure = magick({ png, QStringLiteral("-compress"), QStringLiteral("JPEG"),
                QStringLiteral("-quality"), QStringLiteral("92"), file });
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
        } else if (format.startsWith(QLatin1String("webp"))) {
            file = m_folder.write(QStringLiteral("photo.webp"),
                encodeWith(image, "webp", format == QLatin1String("webp-lossless") ? 100 : 92));
        } else {
            file = m_folder.write(QStringLiteral("photo.") + format,
                format == QLatin1String("png") ? encodePng(image) : encodeJpeg(image, 92, progressive));
        }
        const auto picture = picture::readPictureFile(file);
        QVERIFY(picture);
        QCOMPARE(picture->width, width);
        QCOMPARE(picture->height, height);
        QVERIFY(picture->pixels.width() <= largestRasterWidth);

        tile::TileEngine engine;
        engine.picLoad().assignPicture(*picture);
        engine.FitTileSource();
        engine.ImportPicture();
        const tile::Raster tileSource = engine.picBack().innerImage();

        // The reference: the whole picture decoded at full size by Qt's own
        // reader, averaged exactly.
        const QImage full = QImage(file);
        QCOMPARE(full.size(), QSize(width, height));
        const QImage reference = areaAverage(full, tileSource.width(), tileSource.height());
        const double db = psnr(tileSource, reference);
        QVERIFY2(db >= minimumDb, qPrintable(QStringLiteral("%1 dB").arg(db)));
    }

    void surfacesNeverEmptyWhateverTheShape_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("1 x 3000") << 1 << 3000;
        QTest::newRow("3000 x 1") << 3000 << 1;
        QTest::newRow("1 x 1") << 1 << 1;
        QTest::newRow("51 x 1") << 51 << 1;
    }

    void surfacesNeverEmptyWhateverTheShape()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        const QString file = m_folder.filePath(QStringLiteral("shape.bmp"));
        QVERIFY(picture::writeBmpFile(testpictures::patterned(width, height), file));
        const auto picture = picture::readPictureFile(file);
        QVERIFY(picture);
        tile::TileEngine engine;
        engine.picLoad().assignPicture(*picture);
        engine.FitTileSource();
        engine.ImportPicture();
        engine.Kaleidoscope();
        engine.HalfScale();
        engine.Undo();
        engine.SizeChange(31, 10);
        for (const tile::Surface* s : { &engine.picLoad(), &engine.picBack(), &engine.picMain() }) {
            QVERIFY(s->innerPixelWidth() >= 1);
            QVERIFY(s->innerPixelHeight() >= 1);
            QVERIFY(!s->innerImage().isEmpty());
        }
    }
};

QTEST_GUILESS_MAIN(tst_PictureFile)
#include "tst_picturefile.moc"
