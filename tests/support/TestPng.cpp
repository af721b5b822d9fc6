// SPDX-License-Identifier: GPL-3.0-or-later
#include "TestPng.h"

#include <QtEndian>

#include <cstdlib>

namespace testpng {

namespace {

// Builds PNG bytes from rows of packed pixels. file() has scanlines() filter the rows, zlib()
// deflate them and chunk() frame the pieces, after the signature and IHDR from header().
// zlibOfZeros() stands apart from that path: it writes its own deflate stream through BitWriter,
// so the length it stands for is never held in memory. The functions share no state; each returns
// a new array.
std::uint32_t crc32(const QByteArray& bytes)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= static_cast<unsigned char>(c);
        // One bit a round: `0u - (crc & 1u)` is all ones when the low bit is set and zero
        // otherwise, so the polynomial is applied without a branch.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

QByteArray be32(std::uint32_t v)
{
    QByteArray b(4, '\0');
    qToBigEndian(v, b.data());
    return b;
}

// Copies `count` bits, most significant first in each byte as PNG packs
// them; a pixel may be wider than any integer (16-bit RGBA is 64 bits).
void copyBits(const QByteArray& from, std::size_t fromBit, QByteArray& to, std::size_t toBit, int count)
{
    // Only set bits are written, so `to` must start out zeroed. Bit 10, for example, is read from
    // byte 1 with a shift of 5.
    for (int i = 0; i < count; ++i, ++fromBit, ++toBit) {
        const auto byte = static_cast<unsigned char>(from[static_cast<qsizetype>(fromBit / 8)]);
        if ((byte >> (7 - fromBit % 8)) & 1u)
            to[static_cast<qsizetype>(toBit / 8)]
                = static_cast<char>(to[static_cast<qsizetype>(toBit / 8)] | (0x80 >> (toBit % 8)));
    }
}

int paeth(int a, int b, int c)
{
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    // Ties go to a, then b, then c; a decoder repeats this choice, so the order matters. With a =
    // 10, b = 20, c = 15, p is 15 and c wins.
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// Bits written least significant first, as deflate packs them.
struct BitWriter {
    QByteArray bytes;
    std::uint32_t buffer = 0;
    int count = 0;
    void put(std::uint32_t bits, int n)
    {
        // Fewer than 8 bits are held between calls, which leaves room for 24 more. `bits` must
        // have nothing set above its lowest `n`, or it would spill into the next value.
        buffer |= bits << count;
        count += n;
        while (count >= 8) {
            bytes.append(static_cast<char>(buffer & 0xFF));
            buffer >>= 8;
            count -= 8;
        }
    }
    // A Huffman code, most significant bit first.
    void code(std::uint32_t bits, int n)
    {
        for (int i = n - 1; i >= 0; --i)
            put((bits >> i) & 1u, 1);
    }
    void flush()
    {
        // The last partial byte is filled up with zero bits.
        if (count > 0)
            bytes.append(static_cast<char>(buffer & 0xFF));
        buffer = 0;
        count = 0;
    }
};

} // namespace

QByteArray chunk(const QByteArray& type, const QByteArray& data)
{
    // The CRC covers the type and the data but not the length.
    return be32(static_cast<std::uint32_t>(data.size())) + type + data + be32(crc32(type + data));
}

QByteArray header(std::uint32_t width, std::uint32_t height, int depth, int colourType, bool interlaced)
{
    QByteArray ihdr = be32(width) + be32(height);
    ihdr += static_cast<char>(depth);
    ihdr += static_cast<char>(colourType);
    // The compression and filter methods, for which PNG defines only 0.
    ihdr += QByteArray(2, '\0');
    ihdr += static_cast<char>(interlaced ? 1 : 0);
    return QByteArray("\x89PNG\r\n\x1A\n", 8) + chunk("IHDR", ihdr);
}

QByteArray zlib(const QByteArray& raw)
{
    return qCompress(raw).mid(4); // Qt puts the length first
}

QByteArray zlibOfZeros(std::uint64_t count)
{
    // One block of fixed codes: a literal 0, then copies of 258 bytes at
    // distance 1 (length code 285: 11000101; distance code 0: 00000), the
    // rest as literals (literal 0: 00110000), then the end of the block.
    BitWriter w;
    w.put(1, 1); // the last block
    w.put(1, 2); // fixed codes
    std::uint64_t left = count;
    // A copy at distance 1 repeats the byte before it, so one literal must come first. A count of
    // 600 gives one literal, two copies (516 bytes) and 83 literals.
    if (left > 0) {
        w.code(0x30, 8);
        --left;
    }
    for (; left >= 258; left -= 258) {
        w.code(0xC5, 8);
        w.code(0, 5);
    }
    for (; left > 0; --left)
        w.code(0x30, 8);
    w.code(0, 7);
    w.flush();
    // The Adler-32 of zeros: a stays 1, b grows by 1 a byte.
    const auto b = static_cast<std::uint32_t>(count % 65521);
    // b is below 65521 and so fits the upper 16 bits, with a = 1 in the lower ones.
    return QByteArray("\x78\x01", 2) + w.bytes + be32(b << 16 | 1);
}

QByteArray scanlines(const QList<QByteArray>& rows, int width, int bitsPerPixel, bool interlaced)
{
    struct Pass {
        int x0, y0, dx, dy;
    };
    const QList<Pass> passes = interlaced ? QList<Pass> { { 0, 0, 8, 8 }, { 4, 0, 8, 8 }, { 0, 4, 4, 8 },
        { 2, 0, 4, 4 }, { 0, 2, 2, 4 }, { 1, 0, 2, 2 }, { 0, 1, 1, 2 } }
                                          : QList<Pass> { { 0, 0, 1, 1 } };
    const int height = static_cast<int>(rows.size());
    // Filters look back a whole pixel in bytes, or one byte when pixels are smaller than that.
    const int step = std::max(1, bitsPerPixel / 8);
    QByteArray out;
    int filter = 0;
    for (const Pass& p : passes) {
        // Rounded up: at width 5 the second pass (x0 = 4) has one column. At width 4 it has none
        // and is left out, filter bytes included.
        const int w = width > p.x0 ? (width - p.x0 + p.dx - 1) / p.dx : 0;
        if (w == 0)
            continue;
        const auto bytes = static_cast<qsizetype>((static_cast<std::size_t>(w) * bitsPerPixel + 7) / 8);
        // Each pass is filtered as a picture of its own, with zeros above its first line.
        QByteArray previous(bytes, '\0');
        for (int y = p.y0; y < height; y += p.dy) {
            QByteArray line(bytes, '\0');
            for (int i = 0; i < w; ++i)
                copyBits(rows[y], static_cast<std::size_t>(p.x0 + i * p.dx) * bitsPerPixel, line,
                    static_cast<std::size_t>(i) * bitsPerPixel, bitsPerPixel);
            out += static_cast<char>(filter);
            for (qsizetype k = 0; k < bytes; ++k) {
                const int x = static_cast<unsigned char>(line[k]);
                const int a = k >= step ? static_cast<unsigned char>(line[k - step]) : 0;
                const int b = static_cast<unsigned char>(previous[k]);
                const int c = k >= step ? static_cast<unsigned char>(previous[k - step]) : 0;
                const int predicted = filter == 1 ? a
                    : filter == 2                 ? b
                    : filter == 3                 ? (a + b) / 2
                    : filter == 4                 ? paeth(a, b, c)
                                                  : 0;
                // The difference wraps modulo 256: 3 with 10 predicted is stored as 249.
                out += static_cast<char>((x - predicted) & 0xFF);
            }
            // Predictions use the unfiltered bytes, so the raw line is kept, not what went to
            // `out`.
            previous = line;
            filter = (filter + 1) % 5;
        }
    }
    return out;
}

QByteArray file(int width, int height, int depth, int colourType, bool interlaced,
    const QList<QByteArray>& rows, const QByteArray& before, int idatSize)
{
    const int channels = colourType == Rgb ? 3 : colourType == GreyAlpha ? 2 : colourType == Rgba ? 4 : 1;
    const QByteArray data = zlib(scanlines(rows, width, channels * depth, interlaced));
    QByteArray png = header(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), depth,
                         colourType, interlaced)
        + before;
    // The cuts fall anywhere in the one zlib stream. `idatSize` must be above zero for `at` to
    // advance.
    for (qsizetype at = 0; at < data.size(); at += idatSize)
        png += chunk("IDAT", data.mid(at, idatSize));
    return png + chunk("IEND", {});
}

} // namespace testpng
