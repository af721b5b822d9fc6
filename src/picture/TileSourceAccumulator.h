// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "PictureReadOptions.h"
#include "tile/Raster.h"
#include "tile/Resample.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace picture {

// How the pixels a reader delivers cover the picture as it is stored.
struct DecodedGrid {
    // The decoded pixels along each stored side; 0 means the stored side
    // itself, one decoded pixel a pixel of the picture.
    int width = 0;
    int height = 0;
    // 0: the decoded pixels are spread evenly over the true side, as the tile
    // engine spreads a reduced picture (a picture decoded at a reduced size).
    // d > 1: each covers d pixels of the picture and the last only what is
    // left, ceil(side / d) of them (a JPEG decoded at DCT scale 1/d).
    int block = 0;
};

// Where a streaming reader puts the picture it decodes: the area average of
// it onto the grid of the tile source, built as the pixels arrive, in memory
// that grows with neither side of the picture (a few hundred KiB).
//
// The grid is the tile engine's fit of the picture's upright size
// (tile::fitTileSource): the picture() that comes out, imported by the
// engine, gives the very tile source the engine computes from the whole
// picture at full size, byte for byte. The sums are whole numbers, so the
// order of the pixels does not matter: rows, strips, tiles or interlaced
// passes, in stored orientation, each pixel added once. The orientation is
// applied by where each pixel goes. Transparent pixels are laid over
// options.background when it is given, as the picture's surface lays them,
// and the picture comes out opaque. Otherwise transparency is kept: a grid
// pixel has the mean alpha and the colour of its area's alpha-weighted mean,
// so that the surface's background shows through as it does through the
// whole picture (within a level).
//
// With options.fitLimit at 0, or for a picture that the fit leaves at its own
// size, the grid is the decoded picture itself, turned upright.
//
// Nothing is shared between accumulators: each may run on its own thread.
class TileSourceAccumulator {
public:
    // A picture of storedWidth x storedHeight as stored (before its Exif
    // orientation, 1 to 8, turns it upright). Nothing large is allocated yet.
    TileSourceAccumulator(int storedWidth, int storedHeight, int orientation,
        const PictureReadOptions& options, const DecodedGrid& decoded = {});

    int decodedWidth() const { return m_decodedWidth; }
    int decodedHeight() const { return m_decodedHeight; }
    int uprightWidth() const { return m_uprightWidth; }
    int uprightHeight() const { return m_uprightHeight; }
    int gridWidth() const { return m_gridWidth; }
    int gridHeight() const { return m_gridHeight; }

    // What start() allocates and the constructor's tables take (never more
    // than the grid): for a reader's memory budget.
    std::uint64_t workingBytes() const;

    // Allocates the grid; false when the memory cannot be had.
    bool start();

    // Adds `count` decoded pixels (0xAARRGGBB, straight alpha) of decoded row
    // `y`, at columns x0, x0 + step, x0 + 2 * step, ... Rows and pixels come in
    // any order; each pixel of the decoded picture is added once. Pixels
    // outside the decoded picture are ignored. `opaque`: the caller knows
    // that every one of them is (else it is looked at).
    void addPixels(
        int y, const tile::Pixel* pixels, int count, int x0 = 0, int step = 1, bool opaque = false);
    void addRow(int y, const tile::Pixel* row, bool opaque = false)
    {
        addPixels(y, row, m_decodedWidth, 0, 1, opaque);
    }

    // Whether the picture is averaged onto a grid smaller than its decoded
    // pixels (else it is kept as decoded, turned upright).
    bool reduced() const { return m_reduced; }

    // Adds what `other`, a copy of this accumulator made before any pixel
    // was added, has since been given (reduced accumulators only): two
    // threads can each take a part of the picture. Whole-number sums, so the
    // picture is the one a single accumulator makes of all the pixels.
    void merge(const TileSourceAccumulator& other);

    // The picture: its true upright width and height, and the grid's pixels
    // (with alpha only when a transparent pixel was added).
    tile::Picture picture() const;

private:
    // One side of the grid: for each cell, the run of decoded pixels (in
    // stored order) that it covers, each weighing a whole pixel but perhaps
    // the first and the last.
    struct Axis {
        std::vector<int> first;
        std::vector<int> count;
        std::vector<std::uint32_t> firstWeight;
        std::vector<std::uint32_t> lastWeight;
        std::vector<int> byFirst; // the cells in the order of their first pixel

        std::uint32_t weight(std::size_t cell, int at) const
        {
            return at == 0              ? firstWeight[cell]
                : at == count[cell] - 1 ? lastWeight[cell]
                                        : tile::kWholePixelWeight;
        }
    };
    static Axis makeAxis(int cells, int decoded, int trueSide, double trueExtent, int block, bool reversed);
    void addReduced(int y, const tile::Pixel* pixels, int count, int x0, int step, bool opaque);
    void addUnreduced(int y, const tile::Pixel* pixels, int count, int x0, int step, bool opaque);

    int m_decodedWidth = 0;
    int m_decodedHeight = 0;
    int m_uprightWidth = 0;
    int m_uprightHeight = 0;
    int m_gridWidth = 0;
    int m_gridHeight = 0;
    int m_orientation = 1;
    bool m_swapped = false;
    bool m_reduced = false;
    bool m_transparent = false;
    std::optional<tile::Pixel> m_background;
    std::vector<tile::Pixel> m_laidOver; // a row laid over the background

    // Reduced: along a stored row (`along`) and down the stored rows
    // (`across`); sums per grid cell, B, G, R, A of opaque pixels weighted,
    // then alpha-weighted B, G, R, the weighted alpha and the weight of the
    // transparent ones.
    Axis m_along;
    Axis m_across;
    static constexpr int kSums = 9;
    std::vector<tile::WideSum> m_sums;
    std::vector<std::uint64_t> m_rowSums; // per along cell, the same nine for one row
    // Unreduced: the decoded picture, upright.
    tile::Raster m_upright;
};

} // namespace picture
