// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Raster.h"

#include <cstdint>
#include <vector>

namespace tile {

// A rectangle in pixel coordinates; fractional edges are allowed.
struct Span {
    double x0 = 0;
    double y0 = 0;
    double x1 = 0;
    double y1 = 0;
};

// Draws the area `from` of `source` over the area `to` of `destination`,
// scaling by area-averaging: each destination pixel becomes the mean of the
// source area that it covers, fractional coverage weighted. A destination
// pixel that the area only partly covers is painted with the mean of the part
// it covers. With mirrorX (mirrorY) the source runs right to left (bottom to
// top). A mirrored paint whose edges lie on whole pixels gives exactly the
// mirror image of the unmirrored paint. Pixels outside the destination are
// clipped; source coordinates are clamped to the source.
//
// The sums are whole numbers (coverage in AxisWeights' units), so the result
// does not depend on the order in which source pixels are added: a reader
// that adds a picture's rows as they arrive (AreaSums) gets the very bytes
// this paint gets from the whole picture.
void paintResampled(
    const Raster& source, const Span& from, Raster& destination, const Span& to, bool mirrorX, bool mirrorY);

// A source pixel wholly covered weighs this much; a partly covered one its
// share of it, rounded.
constexpr std::uint32_t kWholePixelWeight = 1u << 16;

// For each destination pixel along one axis, the run of source pixels it
// covers: every one of them weighs a whole pixel except perhaps the first and
// the last, which weigh the share of them it covers (never zero).
struct AxisWeights {
    std::vector<int> destIndex;
    std::vector<int> firstSource;
    std::vector<int> tapCount;
    std::vector<std::uint32_t> firstWeight;
    std::vector<std::uint32_t> lastWeight; // the same as firstWeight for a run of one
    int sourceMin = 0;
    int sourceMax = -1;

    bool empty() const { return destIndex.empty(); }
    std::uint32_t weight(std::size_t run, int tap) const
    {
        return tap == 0 ? firstWeight[run] : tap == tapCount[run] - 1 ? lastWeight[run] : kWholePixelWeight;
    }
    // The sum of the weights of a run.
    std::uint64_t total(std::size_t run) const
    {
        const int n = tapCount[run];
        return n == 1 ? firstWeight[run]
                      : std::uint64_t { firstWeight[run] } + lastWeight[run]
                + std::uint64_t { static_cast<unsigned>(n - 2) } * kWholePixelWeight;
    }
};

// The weights of a paint of the source interval [s0, s1) over the destination
// interval [d0, d1) along one axis, the destination clipped to
// [0, destLimit) and the source clamped to [0, sourceLimit). Mirrored, the
// source runs backwards. What it holds grows with the destination only.
AxisWeights areaWeights(
    double d0, double d1, double s0, double s1, int destLimit, int sourceLimit, bool mirrored);

__extension__ typedef unsigned __int128 WideSum;

// sum / weight rounded to the nearest whole number (halves up): a channel's
// mean. A zero weight gives 0.
std::uint32_t roundedMean(WideSum sum, WideSum weight);

} // namespace tile
