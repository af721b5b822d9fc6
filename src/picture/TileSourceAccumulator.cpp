// SPDX-License-Identifier: GPL-3.0-or-later
#include "TileSourceAccumulator.h"

#include "PictureOrientation.h"
#include "tile/Surface.h"
#include "tile/TileEngine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <numeric>

namespace picture {

namespace {

using tile::kWholePixelWeight;
using tile::Pixel;
using tile::WideSum;

// The sums of the four bytes (B, G, R, A by value) of `count` pixels.
void addBytes(const Pixel* p, std::size_t count, std::uint64_t* out)
{
    // Two bytes of each pixel in the two 16-bit halves of a word: 257 pixels
    // of 255 still fit in each half.
    constexpr std::size_t kChunk = 257;
    while (count > 0) {
        const std::size_t n = std::min(count, kChunk);
        std::uint32_t blueRed = 0, greenAlpha = 0;
        for (std::size_t i = 0; i < n; ++i) {
            blueRed += p[i] & 0x00FF00FFu;
            greenAlpha += (p[i] >> 8) & 0x00FF00FFu;
        }
        // Emptied after each chunk because a 258th pixel of 255 would bring a half to 65790, and
        // blue would carry into red.
        out[0] += blueRed & 0xFFFFu;
        out[1] += greenAlpha & 0xFFFFu;
        out[2] += blueRed >> 16;
        out[3] += greenAlpha >> 16;
        p += n;
        count -= n;
    }
}

// Adds an opaque pixel into slots 0 to 3. Slot 3 gets 255 times the weight, from which picture()
// recovers the opaque weight, so no separate weight is kept.
void addWeighted(Pixel p, std::uint64_t weight, std::uint64_t* out)
{
    out[0] += weight * (p & 0xFFu);
    out[1] += weight * ((p >> 8) & 0xFFu);
    out[2] += weight * ((p >> 16) & 0xFFu);
    out[3] += weight * (p >> 24);
}

// A pixel that lets the background through: its colour counts by its alpha.
void addTransparent(Pixel p, std::uint64_t weight, std::uint64_t* out)
{
    // Slots 4 to 6 take colour times alpha, slot 7 the alpha and slot 8 the bare weight. A pixel
    // of alpha 0 thus adds nothing to the colour but still counts in slot 8, which lowers the
    // cell's mean alpha.
    const std::uint64_t alpha = p >> 24;
    const std::uint64_t w = weight * alpha;
    out[4] += w * (p & 0xFFu);
    out[5] += w * ((p >> 8) & 0xFFu);
    out[6] += w * ((p >> 16) & 0xFFu);
    out[7] += w;
    out[8] += weight;
}

bool allOpaque(const Pixel* p, int count)
{
    // The AND keeps the top byte at 0xFF only if no pixel has a clear alpha bit, so one pass
    // without branches settles it.
    Pixel all = 0xFF000000u;
    for (int i = 0; i < count; ++i)
        all &= p[i];
    return (all >> 24) == 0xFF;
}

// The engine's source extent, in decoded pixels, for a picture of `trueSide`
// pixels held as `decoded`: its surface spans trueSide units (a float), each
// decoded / trueSide pixels.
double engineExtent(int trueSide, int decoded)
{
    // Not shortened to `decoded`: the float rounds sides above 16777216, and the division and
    // product round again, so the result may differ from it in the last bits and shift an edge
    // weight.
    const auto units = static_cast<double>(static_cast<float>(trueSide));
    return units * (static_cast<double>(decoded) / units);
}

} // namespace

// Works out, for each upright cell along one stored axis, the run of decoded pixels it covers, in
// stored order: the first index, the count and the weights of the two end pixels. Pixels between
// the ends weigh kWholePixelWeight. With `reversed` the cells run against the stored order.
TileSourceAccumulator::Axis TileSourceAccumulator::makeAxis(
    int cells, int decoded, int trueSide, double trueExtent, int block, bool reversed)
{
    Axis axis;
    const auto n = static_cast<std::size_t>(cells);
    axis.first.resize(n);
    axis.count.resize(n);
    axis.firstWeight.resize(n);
    axis.lastWeight.resize(n);
    if (block <= 1) {
        // Exactly the weights of the engine's paint of the picture into the grid.
        const tile::AxisWeights w = tile::areaWeights(0, cells, 0, trueExtent, cells, decoded, false);
        for (std::size_t k = 0; k < w.destIndex.size(); ++k) {
            const auto j = static_cast<std::size_t>(w.destIndex[k]);
            axis.first[j] = w.firstSource[k];
            axis.count[j] = w.tapCount[k];
            axis.firstWeight[j] = w.firstWeight[k];
            axis.lastWeight[j] = w.lastWeight[k];
        }
    } else {
        // Decoded pixel i covers [i * block, min((i + 1) * block, trueSide)) of
        // the picture as stored; the cells are even over the upright side.
        const double cell = static_cast<double>(trueSide) / cells;
        // With trueSide 100, block 8 and 10 cells, cell 0 covers [0, 10): decoded pixel 0 weighs a
        // whole and pixel 1, which covers [8, 16), weighs 2/8. Cell 9 covers [90, 100): pixel 11
        // weighs 6/8, and pixel 12, cut off at 100, weighs 4/8.
        for (std::size_t j = 0; j < n; ++j) {
            double c0 = static_cast<double>(j) * cell, c1 = static_cast<double>(j + 1) * cell;
            // Mirrored in true pixels, before any weight is taken, because a short last block lies
            // at the stored end. Turning the finished runs round by index, as the other branch
            // does, would weigh it as if it lay at the start.
            if (reversed) {
                const double s0 = trueSide - c1;
                c1 = trueSide - c0;
                c0 = s0;
            }
            // (j + 1) * cell can round to slightly more than trueSide.
            c1 = std::min<double>(c1, trueSide);
            // In shares of a whole block, so that whole ones weigh as whole pixels.
            const auto weightOf = [&](int i) {
                const double lo = std::max<double>(c0, static_cast<double>(i) * block);
                const double hi
                    = std::min<double>({ c1, static_cast<double>(i + 1) * block, double(trueSide) });
                return static_cast<std::uint32_t>(
                    std::llround(std::max(hi - lo, 0.0) / block * kWholePixelWeight));
            };
            int i0 = std::clamp(static_cast<int>(std::floor(c0 / block)), 0, decoded - 1);
            int i1 = std::clamp(static_cast<int>(std::ceil(c1 / block)) - 1, i0, decoded - 1);
            // Rounding can leave an end pixel with a share of zero. Such ends are dropped, but the
            // run keeps at least one pixel.
            while (i1 > i0 && weightOf(i1) == 0)
                --i1;
            while (i0 < i1 && weightOf(i0) == 0)
                ++i0;
            axis.first[j] = i0;
            axis.count[j] = i1 - i0 + 1;
            // A run of one pixel weighs at least 1, so the cell does not end up with no weight
            // along this axis. Its two end weights are the same value.
            axis.firstWeight[j] = std::max<std::uint32_t>(weightOf(i0), i0 == i1 ? 1 : 0);
            axis.lastWeight[j] = i0 == i1 ? axis.firstWeight[j] : weightOf(i1);
        }
        // Already in stored order.
        reversed = false;
    }
    if (reversed) {
        // Upright index u is decoded pixel decoded - 1 - u: each run turns round.
        for (std::size_t j = 0; j < n; ++j) {
            // With 10 decoded pixels, a run of 3 from 0 becomes a run of 3 from 7. What was its
            // first pixel is now its last, so the end weights change places too.
            std::swap(axis.firstWeight[j], axis.lastWeight[j]);
            axis.first[j] = decoded - axis.first[j] - axis.count[j];
        }
    }
    // Cell numbers in order of where their runs start. A reversed axis has its starts descending
    // by cell, and the binary search in addReduced needs them ascending.
    axis.byFirst.resize(n);
    std::iota(axis.byFirst.begin(), axis.byFirst.end(), 0);
    std::stable_sort(axis.byFirst.begin(), axis.byFirst.end(), [&axis](int a, int b) {
        return axis.first[static_cast<std::size_t>(a)] < axis.first[static_cast<std::size_t>(b)];
    });
    return axis;
}

TileSourceAccumulator::TileSourceAccumulator(int storedWidth, int storedHeight, int orientation,
    const PictureReadOptions& options, const DecodedGrid& decoded)
    : m_decodedWidth(decoded.width > 0 ? decoded.width : storedWidth)
    , m_decodedHeight(decoded.height > 0 ? decoded.height : storedHeight)
    , m_orientation(orientation >= 1 && orientation <= 8 ? orientation : 1)
    , m_swapped(orientationSwapsSides(orientation))
    , m_background(options.background)
{
    // Sides of zero or less leave the decoded size at 0, which start() reports as failure and
    // addPixels treats as having no rows.
    if (storedWidth <= 0 || storedHeight <= 0 || m_decodedWidth <= 0 || m_decodedHeight <= 0) {
        m_decodedWidth = m_decodedHeight = 0;
        return;
    }
    m_uprightWidth = m_swapped ? storedHeight : storedWidth;
    m_uprightHeight = m_swapped ? storedWidth : storedHeight;
    const int decodedUprightWidth = m_swapped ? m_decodedHeight : m_decodedWidth;
    const int decodedUprightHeight = m_swapped ? m_decodedWidth : m_decodedHeight;
    // The tile source's size, as the engine makes it from the upright size.
    const tile::FitSize fit
        = tile::fitTileSource(static_cast<float>(m_uprightWidth), static_cast<float>(m_uprightHeight), 0, 0);
    m_gridWidth = tile::wholePixels(fit.width);
    m_gridHeight = tile::wholePixels(fit.height);
    const bool fullSize = decodedUprightWidth == m_uprightWidth && decodedUprightHeight == m_uprightHeight;
    // Without a fit limit, or when the fit changes nothing, pixels are stored one for one. The
    // grid then takes the decoded size, which may be smaller than the upright size that picture()
    // reports.
    if (options.fitLimit <= 0
        || (fullSize && m_gridWidth == m_uprightWidth && m_gridHeight == m_uprightHeight)) {
        m_gridWidth = decodedUprightWidth;
        m_gridHeight = decodedUprightHeight;
        return;
    }
    m_reduced = true;
    // Orientations whose stored columns, and below whose stored rows, run against the upright side
    // they feed. These lists must agree with the `nw - 1 - c` and `nh - 1 - y` cases in
    // addUnreduced.
    const bool alongReversed
        = m_orientation == 2 || m_orientation == 3 || m_orientation == 7 || m_orientation == 8;
    const bool acrossReversed
        = m_orientation == 3 || m_orientation == 4 || m_orientation == 6 || m_orientation == 7;
    // "Along" follows a stored row and "across" goes from row to row. When the sides swap, a
    // stored row runs down the grid, so its cells are the grid's rows.
    const int alongCells = m_swapped ? m_gridHeight : m_gridWidth;
    const int acrossCells = m_swapped ? m_gridWidth : m_gridHeight;
    m_along = makeAxis(alongCells, m_decodedWidth, storedWidth, engineExtent(storedWidth, m_decodedWidth),
        decoded.block, alongReversed);
    m_across = makeAxis(acrossCells, m_decodedHeight, storedHeight,
        engineExtent(storedHeight, m_decodedHeight), decoded.block, acrossReversed);
}

// Computed from the sizes alone, so it can be asked before start() allocates. It has to follow the
// buffers that start() makes.
std::uint64_t TileSourceAccumulator::workingBytes() const
{
    const std::uint64_t laidOver
        = m_background ? static_cast<std::uint64_t>(m_decodedWidth) * sizeof(Pixel) : 0;
    if (!m_reduced)
        return static_cast<std::uint64_t>(m_gridWidth) * static_cast<std::uint64_t>(m_gridHeight)
            * sizeof(Pixel)
            + laidOver;
    // Three ints per cell for first, count and byFirst, and two 32-bit end weights.
    const auto axisBytes
        = [](const Axis& a) { return a.first.size() * (3 * sizeof(int) + 2 * sizeof(std::uint32_t)); };
    const auto cells = static_cast<std::uint64_t>(m_gridWidth) * static_cast<std::uint64_t>(m_gridHeight);
    return cells * kSums * sizeof(WideSum) + m_along.first.size() * kSums * sizeof(std::uint64_t)
        + axisBytes(m_along) + axisBytes(m_across) + laidOver;
}

// Must succeed before rows are added: until then the buffers are empty and addPixels drops what it
// is given.
bool TileSourceAccumulator::start()
{
    if (m_decodedWidth <= 0)
        return false;
    try {
        if (m_background)
            m_laidOver.resize(static_cast<std::size_t>(m_decodedWidth));
        if (m_reduced) {
            m_sums.assign(
                static_cast<std::size_t>(m_gridWidth) * static_cast<std::size_t>(m_gridHeight) * kSums, 0);
            m_rowSums.assign(m_along.first.size() * kSums, 0);
        } else {
            // The memory comes uninitialised, so it is filled at once. Places that no row reaches,
            // as in a partly delivered picture, then hold a defined pixel.
            auto memory = std::make_shared_for_overwrite<Pixel[]>(
                static_cast<std::size_t>(m_gridWidth) * static_cast<std::size_t>(m_gridHeight));
            m_upright = tile::Raster(m_gridWidth, m_gridHeight, m_gridWidth, memory.get(), memory);
            m_upright.fill(tile::rgb(0, 0, 0));
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// Takes pixels of decoded row y, where pixels[k] belongs to column x0 + k * step. Rows may come in
// any order and in pieces, but in a reduced picture a pixel delivered twice is counted twice.
void TileSourceAccumulator::addPixels(int y, const Pixel* pixels, int count, int x0, int step, bool opaque)
{
    if (y < 0 || y >= m_decodedHeight || count <= 0 || step <= 0 || x0 < 0 || x0 >= m_decodedWidth)
        return;
    // Cuts off what would pass the right edge: with width 10, x0 1 and step 4, at most (10 - 1 -
    // 1) / 4 + 1 = 3 pixels fit, at columns 1, 5 and 9. This also keeps count within m_laidOver.
    count = std::min<int>(count, (m_decodedWidth - 1 - x0) / step + 1);
    // Rows that merely could have alpha are checked, so that a fully opaque one takes the cheaper
    // path and does not mark the picture transparent.
    opaque = opaque || allOpaque(pixels, count);
    if (m_background && !m_laidOver.empty() && !opaque) {
        // Straight alpha over the background, rounded as the surface rounds it.
        const Pixel b = *m_background;
        // Adding 127 rounds to the nearest: 200 over 100 at alpha 66 gives (13200 + 18900 + 127) /
        // 255 = 126, where the exact value is 125.88.
        const auto mix
            = [](unsigned s, unsigned d, unsigned a) { return (s * a + d * (255 - a) + 127) / 255; };
        for (int k = 0; k < count; ++k) {
            const Pixel p = pixels[k];
            const unsigned a = p >> 24;
            m_laidOver[static_cast<std::size_t>(k)] = a == 255
                ? p
                : 0xFF000000u | mix((p >> 16) & 0xFF, (b >> 16) & 0xFF, a) << 16
                    | mix((p >> 8) & 0xFF, (b >> 8) & 0xFF, a) << 8 | mix(p & 0xFF, b & 0xFF, a);
        }
        pixels = m_laidOver.data();
        opaque = true;
    }
    if (m_reduced) {
        if (!m_sums.empty())
            addReduced(y, pixels, count, x0, step, opaque);
    } else if (!m_upright.isEmpty()) {
        addUnreduced(y, pixels, count, x0, step, opaque);
    }
}

void TileSourceAccumulator::addUnreduced(int y, const Pixel* pixels, int count, int x0, int step, bool opaque)
{
    if (!opaque)
        m_transparent = true;
    const int nw = m_decodedWidth, nh = m_decodedHeight;
    // Upright and contiguous pixels already lie as the raster wants them, so the piece is copied
    // whole.
    if (m_orientation == 1 && step == 1) {
        std::memcpy(m_upright.row(y) + x0, pixels, static_cast<std::size_t>(count) * sizeof(Pixel));
        return;
    }
    for (int k = 0; k < count; ++k) {
        const int c = x0 + k * step;
        int X = c, Y = y;
        // Maps stored column c and row y to the upright place. For orientation 6 with 4 by 3
        // stored pixels, the top left one (0, 0) goes to X = 2, Y = 0, the top right of a raster 3
        // wide and 4 high.
        switch (m_orientation) {
        case 2:
            X = nw - 1 - c;
            break;
        case 3:
            X = nw - 1 - c;
            Y = nh - 1 - y;
            break;
        case 4:
            Y = nh - 1 - y;
            break;
        case 5:
            X = y;
            Y = c;
            break;
        case 6:
            X = nh - 1 - y;
            Y = c;
            break;
        case 7:
            X = nh - 1 - y;
            Y = nw - 1 - c;
            break;
        case 8:
            X = y;
            Y = nw - 1 - c;
            break;
        default:
            break;
        }
        m_upright.setPixel(X, Y, pixels[k]);
    }
}

// Averages in two passes: the row is first summed into m_rowSums by its weights along the row,
// then those sums are added to the grid by the row's weights across. Nothing is divided until
// picture(), so no rounding builds up between rows.
void TileSourceAccumulator::addReduced(int y, const Pixel* pixels, int count, int x0, int step, bool opaque)
{
    if (!opaque)
        m_transparent = true;
    std::fill(m_rowSums.begin(), m_rowSums.end(), 0);
    const int last = x0 + (count - 1) * step; // the last decoded column delivered
    for (const int j : m_along.byFirst) {
        const auto cell = static_cast<std::size_t>(j);
        const int f = m_along.first[cell];
        const int n = m_along.count[cell];
        if (f > last || f + n <= x0)
            continue;
        std::uint64_t* sums = m_rowSums.data() + cell * kSums;
        // The delivered pixels in [f, f + n): indices k with x0 + k * step there.
        const int kFirst = f <= x0 ? 0 : (f - x0 + step - 1) / step;
        // kFirst rounds up and kEnd is exclusive. With x0 1, step 4 and a run [3, 8), kFirst is (3
        // - 1 + 3) / 4 = 1 and kEnd is 6 / 4 + 1 = 2, so just k = 1, column 5, is taken.
        const int kEnd = std::min(count, (f + n - 1 - x0) / step + 1);
        // One transparent pixel sends the whole piece into slots 4 to 8, its opaque pixels
        // included. They carry alpha 255 there, which picture() allows for when it joins the two
        // sets.
        if (!opaque) {
            for (int k = kFirst; k < kEnd; ++k)
                addTransparent(pixels[k], m_along.weight(cell, x0 + k * step - f), sums);
            continue;
        }
        if (step != 1) {
            for (int k = kFirst; k < kEnd; ++k)
                addWeighted(pixels[k], m_along.weight(cell, x0 + k * step - f), sums);
            continue;
        }
        // Contiguous: the pixels wholly inside the cell are summed as bytes.
        int k = kFirst;
        int kWholeEnd = kEnd;
        // The end weight applies only if this piece really holds the run's first pixel; a piece
        // may begin inside the run. The same goes for the last pixel below.
        if (x0 + k == f && m_along.firstWeight[cell] != kWholePixelWeight) {
            addWeighted(pixels[k], m_along.firstWeight[cell], sums);
            ++k;
        }
        // The test against k keeps a run of one pixel, already added above, from being counted
        // again.
        if (kWholeEnd > k && x0 + kWholeEnd - 1 == f + n - 1
            && m_along.lastWeight[cell] != kWholePixelWeight) {
            addWeighted(pixels[kWholeEnd - 1], m_along.lastWeight[cell], sums);
            --kWholeEnd;
        }
        if (kWholeEnd > k) {
            std::uint64_t whole[4] = { 0, 0, 0, 0 };
            addBytes(pixels + k, static_cast<std::size_t>(kWholeEnd - k), whole);
            // The shift gives these pixels the weight 65536 that the byte sums left out. It has to
            // equal kWholePixelWeight, or whole and partial pixels would be out of proportion.
            for (int c = 0; c < 4; ++c)
                sums[c] += whole[c] << 16;
        }
    }

    // The row's sums into each grid row (column, when stored on its side) it
    // belongs to, by its weight there.
    const std::vector<int>& order = m_across.byFirst;
    // Finds the first cell whose run starts after row y, then walks back over those that still
    // reach it. With cells 2.5 rows high, starting at rows 0, 2, 5 and 7, row 2 is shared half and
    // half by cells 1 and 0.
    auto it = std::upper_bound(order.begin(), order.end(), y,
        [this](int row, int cell) { return row < m_across.first[static_cast<std::size_t>(cell)]; });
    while (it != order.begin()) {
        --it;
        const auto i = static_cast<std::size_t>(*it);
        const int f = m_across.first[i];
        // Going back through the order, runs also end earlier, so the first one that stops short
        // of y ends the search.
        if (f + m_across.count[i] <= y)
            break;
        // Held as WideSum so that the product with a 64-bit row sum is formed in that type.
        const WideSum weight = m_across.weight(i, y - f);
        for (std::size_t j = 0; j < m_along.first.size(); ++j) {
            const std::size_t index = m_swapped ? j * static_cast<std::size_t>(m_gridWidth) + i
                                                : i * static_cast<std::size_t>(m_gridWidth) + j;
            WideSum* cell = m_sums.data() + index * kSums;
            const std::uint64_t* row = m_rowSums.data() + j * kSums;
            for (int c = 0; c < kSums; ++c)
                cell[c] += weight * row[c];
        }
    }
}

// Adds the sums of another accumulator that took other rows of the same picture. They are
// integers, so the split does not alter the result. Both must be built with the same arguments, as
// just the number of sums is compared; an unreduced picture is left as it is.
void TileSourceAccumulator::merge(const TileSourceAccumulator& other)
{
    if (!m_reduced || other.m_sums.size() != m_sums.size())
        return;
    for (std::size_t i = 0; i < m_sums.size(); ++i)
        m_sums[i] += other.m_sums[i];
    m_transparent = m_transparent || other.m_transparent;
}

tile::Picture TileSourceAccumulator::picture() const
{
    if (!m_reduced) {
        if (m_upright.isEmpty())
            return {};
        tile::Raster pixels = m_upright;
        pixels.setHasAlpha(m_transparent);
        // The size given is the full upright one, while the raster may hold fewer pixels.
        return { m_uprightWidth, m_uprightHeight, pixels };
    }
    if (m_sums.empty())
        return {};
    auto memory = std::make_shared_for_overwrite<Pixel[]>(
        static_cast<std::size_t>(m_gridWidth) * static_cast<std::size_t>(m_gridHeight));
    tile::Raster pixels(m_gridWidth, m_gridHeight, m_gridWidth, memory.get(), memory);
    for (int y = 0; y < m_gridHeight; ++y) {
        Pixel* out = pixels.row(y);
        for (int x = 0; x < m_gridWidth; ++x) {
            const WideSum* s = m_sums.data()
                + (static_cast<std::size_t>(y) * static_cast<std::size_t>(m_gridWidth)
                      + static_cast<std::size_t>(x))
                    * kSums;
            // Opaque pixels weigh 255 in their alpha sum.
            const WideSum opaqueWeight = s[3] / 255;
            std::uint32_t channel[4];
            if (!m_transparent) {
                for (int c = 0; c < 3; ++c)
                    channel[c] = tile::roundedMean(s[c], opaqueWeight);
                channel[3] = 255;
            } else {
                // Alpha-weighted: an opaque pixel's colour counts 255 times.
                const WideSum alphaWeight = s[3] + s[7];
                // The factor 255 puts opaque sums on the scale of the alpha-weighted ones. An
                // opaque pixel of red 200 and an equally weighted one of alpha 0 give 255 * 200 /
                // 255 = 200, so the hidden colour does not tint the cell. If the cell holds
                // nothing but alpha 0, the weight passed here is 0.
                for (int c = 0; c < 3; ++c)
                    channel[c] = tile::roundedMean(255 * s[c] + s[4 + c], alphaWeight);
                // Mean alpha over the full weight of both kinds: for the same two pixels 255 / (1
                // + 1), about half.
                channel[3] = tile::roundedMean(alphaWeight, opaqueWeight + s[8]);
            }
            // Each channel is held to 255 so that it cannot spill into the bits of the next one.
            out[x] = static_cast<Pixel>(std::min<std::uint32_t>(channel[3], 255) << 24
                | std::min<std::uint32_t>(channel[2], 255) << 16
                | std::min<std::uint32_t>(channel[1], 255) << 8 | std::min<std::uint32_t>(channel[0], 255));
        }
    }
    pixels.setHasAlpha(m_transparent);
    return { m_uprightWidth, m_uprightHeight, pixels };
}

} // namespace picture
