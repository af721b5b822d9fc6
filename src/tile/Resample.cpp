// SPDX-License-Identifier: GPL-3.0-or-later
#include "Resample.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

namespace tile {
namespace {

// Where alpha sits among the four bytes of a native 0xAARRGGBB word.
constexpr int kAlphaByte = std::endian::native == std::endian::little ? 3 : 0;
constexpr int kColourBytes[3] = { kAlphaByte == 3 ? 0 : 1, kAlphaByte == 3 ? 1 : 2, kAlphaByte == 3 ? 2 : 3 };

} // namespace

// A mirrored axis is computed in the negated coordinate q = -x, where it is
// an ordinary forward paint of [-d1, -d0); pixel m there is pixel -m-1 here.
// So a mirrored paint and its unmirrored twin get identical weights.
AxisWeights areaWeights(
    double d0, double d1, double s0, double s1, int destLimit, int sourceLimit, bool mirrored)
{
    AxisWeights taps;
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
        const double t0 = std::clamp(s0 + (c0 - a) * scale, 0.0, sLimit);
        const double t1 = std::clamp(s0 + (c1 - a) * scale, 0.0, sLimit);
        taps.destIndex.push_back(mirrored ? static_cast<int>(-m - 1) : static_cast<int>(m));
        const int point = std::clamp(static_cast<int>(std::floor(t0)), 0, sourceLimit - 1);
        // The share of pixel i that [t0, t1) covers; every pixel between the
        // first and the last is covered whole.
        const auto weightOf = [&](int i) {
            const double w = std::min<double>(i + 1, t1) - std::max<double>(i, t0);
            return static_cast<std::uint32_t>(std::llround(w * kWholePixelWeight));
        };
        int i0 = point;
        int i1 = point;
        std::uint32_t w0 = kWholePixelWeight, w1 = kWholePixelWeight;
        bool sliver = true;
        if (t1 - t0 > 1e-9) {
            i1 = std::min(static_cast<int>(std::ceil(t1)) - 1, sourceLimit - 1);
            // A sliver too thin to weigh anything is no tap.
            while (i1 > i0 && weightOf(i1) == 0)
                --i1;
            while (i0 < i1 && weightOf(i0) == 0)
                ++i0;
            w0 = weightOf(i0);
            w1 = weightOf(i1);
            sliver = w0 == 0;
        }
        if (sliver) {
            // An area thinner than a sliver shows the pixel it lies in.
            i0 = i1 = point;
            w0 = w1 = kWholePixelWeight;
        }
        taps.firstSource.push_back(i0);
        taps.tapCount.push_back(i1 - i0 + 1);
        taps.firstWeight.push_back(w0);
        taps.lastWeight.push_back(w1);
        taps.sourceMin = std::min(taps.sourceMin, i0);
        taps.sourceMax = std::max(taps.sourceMax, i1);
    }
    return taps;
}

std::uint32_t roundedMean(WideSum sum, WideSum weight)
{
    if (weight == 0)
        return 0;
    // floor(sum / weight + 1/2), in whole numbers.
    return static_cast<std::uint32_t>((2 * sum + weight) / (2 * weight));
}

void paintResampled(
    const Raster& source, const Span& from, Raster& destination, const Span& to, bool mirrorX, bool mirrorY)
{
    if (source.isEmpty() || destination.isEmpty())
        return;
    const AxisWeights xs
        = areaWeights(to.x0, to.x1, from.x0, from.x1, destination.width(), source.width(), mirrorX);
    const AxisWeights ys
        = areaWeights(to.y0, to.y1, from.y0, from.y1, destination.height(), source.height(), mirrorY);
    if (xs.empty() || ys.empty())
        return;
    destination.detach();

    // Rows first: sum the covered source rows, all four bytes of each pixel,
    // weighted, then the columns of that sum. Whole source rows are added as
    // 16-bit integers (16 bytes an instruction once vectorised); only the
    // partly covered rows at the edges of a destination row are multiplied.
    const int spanPixels = xs.sourceMax - xs.sourceMin + 1;
    const std::size_t spanBytes = static_cast<std::size_t>(spanPixels) * 4;
    std::vector<std::uint64_t> acc(spanBytes);
    std::vector<std::uint16_t> whole(spanBytes);
    constexpr int kMaxWholeRows = 257; // 257 * 255 still fits in 16 bits
    for (std::size_t r = 0; r < ys.destIndex.size(); ++r) {
        std::fill(acc.begin(), acc.end(), 0);
        int wholeRows = 0;
        const auto flushWholeRows = [&] {
            std::uint64_t* a = acc.data();
            std::uint16_t* u = whole.data();
            for (std::size_t k = 0; k < spanBytes; ++k) {
                a[k] += std::uint64_t { u[k] } << 16;
                u[k] = 0;
            }
            wholeRows = 0;
        };
        for (int t = 0; t < ys.tapCount[r]; ++t) {
            const std::uint32_t weight = ys.weight(r, t);
            const auto* bytes
                = reinterpret_cast<const std::uint8_t*>(source.row(ys.firstSource[r] + t) + xs.sourceMin);
            if (weight == kWholePixelWeight) {
                std::uint16_t* u = whole.data();
                for (std::size_t k = 0; k < spanBytes; ++k)
                    u[k] = static_cast<std::uint16_t>(u[k] + bytes[k]);
                if (++wholeRows == kMaxWholeRows)
                    flushWholeRows();
                continue;
            }
            std::uint64_t* a = acc.data();
            for (std::size_t k = 0; k < spanBytes; ++k)
                a[k] += std::uint64_t { weight } * bytes[k];
        }
        if (wholeRows > 0)
            flushWholeRows();
        const WideSum rowWeight = ys.total(r);
        Pixel* out = destination.row(ys.destIndex[r]);
        for (std::size_t c = 0; c < xs.destIndex.size(); ++c) {
            WideSum sum[3] = { 0, 0, 0 };
            const std::uint64_t* a
                = acc.data() + static_cast<std::size_t>(xs.firstSource[c] - xs.sourceMin) * 4;
            for (int t = 0; t < xs.tapCount[c]; ++t) {
                const std::uint64_t w = xs.weight(c, t);
                for (int ch = 0; ch < 3; ++ch)
                    sum[ch] += static_cast<WideSum>(w) * a[t * 4 + kColourBytes[ch]];
            }
            // The sums were taken byte by byte in memory order; write them back
            // the same way, opaque.
            const WideSum weight = rowWeight * xs.total(c);
            std::uint8_t px[4];
            px[kAlphaByte] = 0xFF;
            for (int ch = 0; ch < 3; ++ch)
                px[kColourBytes[ch]]
                    = static_cast<std::uint8_t>(std::min<std::uint32_t>(roundedMean(sum[ch], weight), 255));
            Pixel p;
            std::memcpy(&p, px, 4);
            out[xs.destIndex[c]] = p;
        }
    }
}

} // namespace tile
