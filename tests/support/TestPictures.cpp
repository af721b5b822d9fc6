// SPDX-License-Identifier: GPL-3.0-or-later
#include "TestPictures.h"

#include "picture/PictureReadOptions.h"
#include "platform/Clipboard.h"

#include <QBuffer>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace testpictures {

// Makes the pictures tests feed in and converts results to QImage for comparing. The drawing
// functions compute each pixel from its position, so the same size gives the same picture on every
// run. write and encoded turn an image into a file or bytes, with GIF files going through the
// encoder here, and toImage and pasted bring the program's own rasters back as QImage.
QImage gradient(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    // Red runs from 20 to 220 and green from 10 to 160, while blue wraps at 256. The max keeps a
    // picture one pixel wide or high from dividing by zero.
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

QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QByteArray monochromeBmp(int width, int height)
{
    QImage image(width, height, QImage::Format_Mono);
    // Index 1 is white, so the fill below makes the whole picture white.
    image.setColorTable({ qRgb(0, 0, 0), qRgb(255, 255, 255) });
    image.fill(1);
    return encoded(image, "bmp");
}

QByteArray gif(const QImage& image)
{
    const int w = image.width();
    const int h = image.height();
    QByteArray out("GIF89a");
    // GIF stores its numbers low byte first: 300 goes out as 0x2C, 0x01.
    const auto word = [&out](int v) {
        out.append(static_cast<char>(v & 0xFF));
        out.append(static_cast<char>((v >> 8) & 0xFF));
    };
    word(w);
    word(h);
    out.append(static_cast<char>(0xF7)); // global colour table of 256 entries
    out.append('\0');
    out.append('\0');
    for (int i = 0; i < 256; ++i) {
        // Entries 0 to 215 are a 6 x 6 x 6 colour cube in steps of 51, red changing slowest; those
        // above repeat white. Entry 51 is red 1, green 2, blue 3, or (51, 102, 153).
        const int c = std::min(i, 215);
        out.append(static_cast<char>((c / 36) * 51));
        out.append(static_cast<char>(((c / 6) % 6) * 51));
        out.append(static_cast<char>((c % 6) * 51));
    }
    out.append(',');
    word(0);
    word(0);
    word(w);
    word(h);
    out.append('\0');
    // With 8 here, codes start at 9 bits, 256 means clear and 257 means end.
    out.append('\x08'); // minimum code size

    // Every pixel as a literal 9-bit code, with a clear code before the
    // table would need a tenth bit: simple, and any decoder reads it.
    QByteArray data;
    quint32 bits = 0;
    int bitCount = 0;
    // Packs codes lowest bit first. Fewer than 8 bits stay between calls, so at most 16 are in
    // use. The first clear code, 256, puts out a zero byte and leaves a single 1 bit waiting.
    const auto code = [&](int c) {
        bits |= static_cast<quint32>(c) << bitCount;
        bitCount += 9;
        while (bitCount >= 8) {
            data.append(static_cast<char>(bits & 0xFF));
            bits >>= 8;
            bitCount -= 8;
        }
    };
    constexpr int kClear = 256;
    constexpr int kEnd = 257;
    int sinceClear = 0;
    code(kClear);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // A decoder adds a table entry for each code after the first since a clear, starting
            // at 258. After 250 codes it has reached 506, still short of 511, where codes would
            // widen to ten bits.
            if (sinceClear == 250) {
                code(kClear);
                sinceClear = 0;
            }
            const QRgb p = image.pixel(x, y);
            // Adding 25 rounds to the nearest step: 127 gives 152 / 51 = 2 and 128 gives 153 / 51
            // = 3. A channel of 255 gives 5, so the index stays within 215.
            const int index = ((qRed(p) + 25) / 51) * 36 + ((qGreen(p) + 25) / 51) * 6 + (qBlue(p) + 25) / 51;
            code(index);
            ++sinceClear;
        }
    }
    code(kEnd);
    // The last bits rarely fill a byte; the unused high ones go out as zeros.
    if (bitCount > 0)
        data.append(static_cast<char>(bits & 0xFF));
    // A block's length is a single byte, so 600 bytes go out as 255, 255 and 90. The zero-length
    // block after the loop ends the data.
    for (qsizetype i = 0; i < data.size(); i += 255) {
        const QByteArray block = data.mid(i, 255);
        out.append(static_cast<char>(block.size()));
        out.append(block);
    }
    out.append('\0');
    out.append(';');
    return out;
}

QString write(const QString& folder, const QString& name, const QImage& image, const char* format)
{
    // Qt reads GIF but does not write it.
    if (QByteArray(format).toLower() == "gif")
        return writeBytes(folder, name, gif(image));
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

QImage photoLike(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    // A fixed seed gives the same noise on every run; the unsigned arithmetic wraps by design of
    // the language.
    std::uint32_t seed = 12345;
    const auto noise = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        // The top four bits, 0 to 15, become -8 to 7.
        return static_cast<int>(seed >> 28) - 8;
    };
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const double u = static_cast<double>(x) / width, v = static_cast<double>(y) / height;
            double r = 120 + 90 * std::sin(6.0 * u + 2.0 * v);
            double g = 110 + 80 * std::cos(4.0 * v - 3.0 * u);
            double b = 100 + 70 * std::sin(9.0 * u * v + 1.0);
            // The squared radius 0.03 is about 0.17 of the picture's sides, so the disc is an
            // ellipse unless the picture is square. Blue keeps its wave.
            if ((u - 0.3) * (u - 0.3) + (v - 0.6) * (v - 0.6) < 0.03) // a disc
                r = 240, g = 40;
            if (u > 0.7 && u < 0.8 && v > 0.1) // a bar
                b = 20, g = 230;
            // A patchwork of hard-edged squares, their sides a third of a
            // tile-source pixel or more.
            const int cell = (x / 37) * 7919 + (y / 41) * 104729;
            // Both factors leave 2 when divided by 3, so a patch is coloured when its column and
            // row add up to a multiple of 3. Column 1, row 2 gives 217377 and the colour (197,
            // 187, 213), drawn over disc and bar.
            if (cell % 3 == 0)
                r = (cell * 37) % 256, g = (cell * 91) % 256, b = (cell * 53) % 256;
            // Noise can push a colour out of range: 252 + 7 is held at 255, where qRgb would keep
            // the low byte, 3.
            const auto clamp = [](double c) { return std::clamp(static_cast<int>(c), 0, 255); };
            row[x] = qRgb(clamp(r + noise()), clamp(g + noise()), clamp(b + noise()));
        }
    }
    return image;
}

tile::Raster patterned(int width, int height)
{
    tile::Raster r(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            r.setPixel(x, y, tile::rgb(x * 7 + y, 255 - x * 3, (x * y * 13 + 50) & 0xFF));
    return r;
}

// Red is the column and green the row, so in a tile of up to 256 a side a pixel tells where it
// came from: (12, 5) has red 12, green 5.
tile::Surface patternTile(int width, int height, int blue)
{
    tile::Surface surface(10, 10, 2, tile::rgb(240, 240, 240));
    tile::Picture picture { width, height, tile::Raster(width, height) };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.pixels.setPixel(x, y, tile::rgb(x, y, blue));
    surface.assignPicture(picture);
    return surface;
}

QImage toImage(const tile::Raster& raster)
{
    // An empty raster has no first row to point at.
    if (raster.isEmpty())
        return {};
    // The view only borrows the raster's pixels, with the stride turned into bytes at 4 a pixel.
    // The copy returned owns its own, so it may outlive the raster.
    const QImage view(reinterpret_cast<const uchar*>(raster.row(0)), raster.width(), raster.height(),
        static_cast<qsizetype>(raster.stride() * 4), QImage::Format_RGB32);
    return view.copy();
}

QImage pasted(platform::Clipboard& clipboard, const QStringList& formats)
{
    picture::PictureReadOptions full;
    full.fitLimit = 0;
    const std::optional<tile::Picture> picture = clipboard.picture(formats, full);
    if (!picture)
        return QImage();
    QImage image(picture->pixels.width(), picture->pixels.height(), QImage::Format_RGB32);
    // Format_RGB32 expects 0xFF in the top byte, so it is set whatever the raster holds there.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, picture->pixels.pixel(x, y) | 0xFF000000u);
    return image;
}

} // namespace testpictures
