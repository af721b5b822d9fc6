// SPDX-License-Identifier: GPL-3.0-or-later
#include "Resample.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

namespace tile {
namespace {

// For each destination pixel along one axis: the run of source pixels it
// covers and their weights (summing to 1).
struct AxisTaps {
    std::vector<int> destIndex;
    std::vector<int> firstSource;
    std::vector<int> tapCount;
    std::vector<int> tapOffset;
    std::vector<float> weights; // normalised: the taps of one pixel sum to 1
    std::vector<float> coverage; // the raw overlap of each tap: 1 for a whole source pixel
    std::vector<float> inverseLength; // 1 / the source length one destination pixel covers
    int sourceMin = 0;
    int sourceMax = -1;
};

// The destination interval [d0, d1) and the source interval [s0, s1).
// A mirrored axis is computed in the negated coordinate q = -x, where it is
// an ordinary forward paint of [-d1, -d0); pixel m there is pixel -m-1 here.
// So a mirrored paint and its unmirrored twin get identical weights.
AxisTaps computeAxis(
    double d0, double d1, double s0, double s1, int destLimit, int sourceLimit, bool mirrored)
{
    AxisTaps taps;
    if (!(d1 > d0) || !(s1 > s0) || destLimit <= 0 || sourceLimit <= 0)
        return taps;
    const double a = mirrored ? -d1 : d0;
    const double b = mirrored ? -d0 : d1;
    double first = std::floor(a);
    double last = std::ceil(b) - 1;
    // Clip to the destination, in q coordinates.
    const double qMin = mirrored ? -static_cast<double>(destLimit) : 0.0;
    const double qMax = mirrored ? -1.0 : static_cast<double>(destLimit) - 1;
    first = std::max(first, qMin);
    last = std::min(last, qMax);
    if (last < first)
        return taps;
    const double scale = (s1 - s0) / (b - a);
    const double sLimit = sourceLimit;
    taps.sourceMin = sourceLimit;
    const auto count = static_cast<std::size_t>(last - first + 1);
    taps.destIndex.reserve(count);
    for (double m = first; m <= last; m += 1) {
        const double c0 = std::max(m, a);
        const double c1 = std::min(m + 1, b);
        double t0 = std::clamp(s0 + (c0 - a) * scale, 0.0, sLimit);
        double t1 = std::clamp(s0 + (c1 - a) * scale, 0.0, sLimit);
        const int dest = mirrored ? static_cast<int>(-m - 1) : static_cast<int>(m);
        taps.destIndex.push_back(dest);
        taps.tapOffset.push_back(static_cast<int>(taps.weights.size()));
        if (t1 - t0 <= 1e-9) {
            const int i = std::clamp(static_cast<int>(std::floor(t0)), 0, sourceLimit - 1);
            taps.firstSource.push_back(i);
            taps.tapCount.push_back(1);
            taps.weights.push_back(1.0f);
            taps.coverage.push_back(1.0f);
            taps.inverseLength.push_back(1.0f);
            taps.sourceMin = std::min(taps.sourceMin, i);
            taps.sourceMax = std::max(taps.sourceMax, i);
            continue;
        }
        const int i0 = static_cast<int>(std::floor(t0));
        const int i1 = std::min(static_cast<int>(std::ceil(t1)) - 1, sourceLimit - 1);
        const double length = t1 - t0;
        taps.firstSource.push_back(i0);
        taps.tapCount.push_back(i1 - i0 + 1);
        taps.inverseLength.push_back(static_cast<float>(1.0 / length));
        for (int i = i0; i <= i1; ++i) {
            const double w = std::min<double>(i + 1, t1) - std::max<double>(i, t0);
            taps.weights.push_back(static_cast<float>(w / length));
            taps.coverage.push_back(static_cast<float>(w));
        }
        taps.sourceMin = std::min(taps.sourceMin, i0);
        taps.sourceMax = std::max(taps.sourceMax, i1);
    }
    return taps;
}

// Where alpha sits among the four bytes of a native 0xAARRGGBB word.
constexpr int kAlphaByte = std::endian::native == std::endian::little ? 3 : 0;
constexpr int kColourBytes[3] = { kAlphaByte == 3 ? 0 : 1, kAlphaByte == 3 ? 1 : 2, kAlphaByte == 3 ? 2 : 3 };

// `v` is an average of bytes, never negative: adding one half and cutting
// off rounds it half up without a call to lround per channel.
std::uint8_t toByte(float v)
{
    const int i = static_cast<int>(v + 0.5f); // NOLINT(bugprone-incorrect-roundings)
    return static_cast<std::uint8_t>(std::clamp(i, 0, 255));
}

} // namespace

void paintResampled(
    const Raster& source, const Span& from, Raster& destination, const Span& to, bool mirrorX, bool mirrorY)
{
    if (source.isEmpty() || destination.isEmpty())
        return;
    const AxisTaps xs
        = computeAxis(to.x0, to.x1, from.x0, from.x1, destination.width(), source.width(), mirrorX);
    const AxisTaps ys
        = computeAxis(to.y0, to.y1, from.y0, from.y1, destination.height(), source.height(), mirrorY);
    if (xs.destIndex.empty() || ys.destIndex.empty())
        return;
    destination.detach();

    // Rows first: sum the covered source rows, all four bytes of each pixel,
    // then the columns of that sum. Whole source rows are added as integers
    // (16 bytes an instruction once vectorised); only the partly covered rows
    // at the edges of a destination row take float weights.
    const int spanPixels = xs.sourceMax - xs.sourceMin + 1;
    const std::size_t spanBytes = static_cast<std::size_t>(spanPixels) * 4;
    std::vector<float> acc(spanBytes);
    std::vector<std::uint16_t> whole(spanBytes);
    constexpr int kMaxWholeRows = 257; // 257 * 255 still fits in 16 bits
    for (std::size_t r = 0; r < ys.destIndex.size(); ++r) {
        std::fill(acc.begin(), acc.end(), 0.0f);
        int wholeRows = 0;
        const auto flushWholeRows = [&] {
            float* a = acc.data();
            std::uint16_t* u = whole.data();
            for (std::size_t k = 0; k < spanBytes; ++k) {
                a[k] += static_cast<float>(u[k]);
                u[k] = 0;
            }
            wholeRows = 0;
        };
        const float* coverage = ys.coverage.data() + ys.tapOffset[r];
        for (int t = 0; t < ys.tapCount[r]; ++t) {
            const float cover = coverage[t];
            const auto* bytes
                = reinterpret_cast<const std::uint8_t*>(source.row(ys.firstSource[r] + t) + xs.sourceMin);
            if (cover == 1.0f) {
                std::uint16_t* u = whole.data();
                for (std::size_t k = 0; k < spanBytes; ++k)
                    u[k] = static_cast<std::uint16_t>(u[k] + bytes[k]);
                if (++wholeRows == kMaxWholeRows)
                    flushWholeRows();
                continue;
            }
            float* a = acc.data();
            for (std::size_t k = 0; k < spanBytes; ++k)
                a[k] += cover * static_cast<float>(bytes[k]);
        }
        if (wholeRows > 0)
            flushWholeRows();
        const float rowScale = ys.inverseLength[r];
        Pixel* out = destination.row(ys.destIndex[r]);
        for (std::size_t c = 0; c < xs.destIndex.size(); ++c) {
            float sum[3] = { 0, 0, 0 };
            const float* weights = xs.weights.data() + xs.tapOffset[c];
            const float* a = acc.data() + static_cast<std::size_t>(xs.firstSource[c] - xs.sourceMin) * 4;
            for (int t = 0; t < xs.tapCount[c]; ++t) {
                const float w = weights[t];
                for (int ch = 0; ch < 3; ++ch)
                    sum[ch] += w * a[t * 4 + kColourBytes[ch]];
            }
            // The sums were taken byte by byte in memory order; write them back
            // the same way, opaque.
            std::uint8_t px[4];
            px[kAlphaByte] = 0xFF;
            for (int ch = 0; ch < 3; ++ch)
                px[kColourBytes[ch]] = toByte(sum[ch] * rowScale);
            Pixel p;
            std::memcpy(&p, px, 4);
            out[xs.destIndex[c]] = p;
        }
    }
}

} // namespace tile
