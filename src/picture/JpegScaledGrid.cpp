// SPDX-License-Identifier: GPL-3.0-or-later
#include "JpegScaledGrid.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace platform {

namespace {

// Output pixel j along one axis: the decoded pixel it starts in and the share
// of it that comes from there; the rest, if any, from the next one.
struct Mix {
    int first = 0;
    unsigned share = 256; // in 256ths
};

// `count` decoded pixels, the first count - 1 covering `denominator` picture
// pixels each and the last the rest of `size`; the even grid has `count`
// cells of size / count.
std::vector<Mix> axisMix(int count, int size, int denominator)
{
    std::vector<Mix> mix(static_cast<std::size_t>(count));
    const double cell = static_cast<double>(size) / count;
    for (int j = 0; j < count; ++j) {
        const double start = j * cell;
        const double end = (j + 1) * cell;
        // The cell is shorter than a decoded pixel, so it touches at most two.
        const int first = std::min(static_cast<int>(start / denominator), count - 1);
        const double boundary = static_cast<double>(first + 1) * denominator;
        const double inFirst = std::min(end, boundary) - start;
        mix[static_cast<std::size_t>(j)]
            = { first, first + 1 < count ? static_cast<unsigned>(std::lround(inFirst / cell * 256)) : 256u };
    }
    return mix;
}

// a * share + b * (256 - share), rounded, two channels at a time.
tile::Pixel blend(tile::Pixel a, tile::Pixel b, unsigned share)
{
    if (share >= 256)
        return a;
    const unsigned rest = 256 - share;
    const std::uint32_t redBlue
        = (((a & 0x00FF00FFu) * share + (b & 0x00FF00FFu) * rest + 0x00800080u) >> 8) & 0x00FF00FFu;
    const std::uint32_t alphaGreen
        = (((a >> 8) & 0x00FF00FFu) * share + ((b >> 8) & 0x00FF00FFu) * rest + 0x00800080u) & 0xFF00FF00u;
    return redBlue | alphaGreen;
}

tile::Raster newRaster(int width, int height)
{
    auto memory = std::make_shared_for_overwrite<tile::Pixel[]>(
        static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    return tile::Raster(width, height, width, memory.get(), memory);
}

} // namespace

tile::Raster evenJpegScaledGrid(
    const tile::Raster& decoded, int storedWidth, int storedHeight, int denominator)
{
    const int w = decoded.width();
    const int h = decoded.height();
    if (decoded.isEmpty() || denominator <= 1)
        return decoded;
    const bool evenX = storedWidth % denominator == 0 || w < 2;
    const bool evenY = storedHeight % denominator == 0 || h < 2;
    if (evenX && evenY)
        return decoded;

    tile::Raster across = decoded;
    if (!evenX) {
        const std::vector<Mix> mix = axisMix(w, storedWidth, denominator);
        across = newRaster(w, h);
        for (int y = 0; y < h; ++y) {
            const tile::Pixel* in = decoded.row(y);
            tile::Pixel* out = across.row(y);
            for (int x = 0; x < w; ++x) {
                const Mix& m = mix[static_cast<std::size_t>(x)];
                out[x] = blend(in[m.first], in[std::min(m.first + 1, w - 1)], m.share);
            }
        }
    }
    if (evenY)
        return across;
    const std::vector<Mix> mix = axisMix(h, storedHeight, denominator);
    tile::Raster result = newRaster(w, h);
    for (int y = 0; y < h; ++y) {
        const Mix& m = mix[static_cast<std::size_t>(y)];
        const tile::Pixel* a = across.row(m.first);
        const tile::Pixel* b = across.row(std::min(m.first + 1, h - 1));
        tile::Pixel* out = result.row(y);
        for (int x = 0; x < w; ++x)
            out[x] = blend(a[x], b[x], m.share);
    }
    return result;
}

} // namespace platform
