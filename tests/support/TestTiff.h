// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>

#include <cstdint>
#include <vector>

// TIFF files made byte by byte (little-endian, one directory), for the tests
// of the TIFF reader and of hostile files.
namespace testtiff {

// A picture of width x height pixels of `samples` 8-bit samples each, grey
// (photometric 1) or RGB (2), those past the colours extras of `extraKind`
// (0 unspecified, 1 associated alpha, 2 unassociated alpha), in one strip of
// `strip`, the samples compressed by `compression` (8: deflate, 5: LZW).
QByteArray withSamples(std::uint32_t width, std::uint32_t height, int samples, const QByteArray& strip,
    unsigned photometric = 1, unsigned extraKind = 0, unsigned compression = 8);

// TIFF's LZW codes as the bytes of a strip: 9 to 12 bits each, first bit
// first, as wide as a decoder reading them takes them to be.
QByteArray lzwCodes(const std::vector<unsigned>& codes);

// An uncompressed 8 x 8 RGB picture that libtiff reads, but warns about: a
// tag of no known meaning, and a strip byte count past the end of the file.
QByteArray warnedAbout();

} // namespace testtiff
