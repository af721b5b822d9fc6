// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>

#include <cstdint>

// PNG files of any kind made byte by byte, for the tests of the PNG reader
// and of hostile files: every colour type and depth, interlaced or not, every
// filter, chunks placed as a test needs them.
namespace testpng {

enum ColourType { Grey = 0, Rgb = 2, Palette = 3, GreyAlpha = 4, Rgba = 6 };

// A chunk: its length, type, data and CRC.
QByteArray chunk(const QByteArray& type, const QByteArray& data);

// The signature and an IHDR chunk.
QByteArray header(
    std::uint32_t width, std::uint32_t height, int depth, int colourType, bool interlaced = false);

// The zlib stream of `raw`.
QByteArray zlib(const QByteArray& raw);

// A zlib stream of `count` zero bytes, made without ever holding them: a
// picture of any size whose data is a few bytes per 258 of it.
QByteArray zlibOfZeros(std::uint64_t count);

// The scanlines of a picture of width x height whose rows (`rows`, packed as
// a PNG row is, without the filter byte) have `bitsPerPixel` bits a pixel,
// filtered with each of the five filters in turn and, when interlaced, cut
// into the seven passes of Adam7: what the IDAT chunks hold, inflated.
QByteArray scanlines(const QList<QByteArray>& rows, int width, int bitsPerPixel, bool interlaced);

// A whole file: header, `before` (PLTE, tRNS, ...), the rows as IDAT chunks
// of at most `idatSize` bytes of zlib data each, IEND.
QByteArray file(int width, int height, int depth, int colourType, bool interlaced,
    const QList<QByteArray>& rows, const QByteArray& before = {}, int idatSize = 1 << 20);

} // namespace testpng
