// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Surface.h"

namespace tile {

// The size the tile source gets from a picture of W x H, before it becomes
// whole pixels. `keepsPrevious` is set when the picture is too small to fit
// (its width rounds to 0) and the tile source keeps the size it had.
struct FitSize {
    float width = 0;
    float height = 0;
    bool keepsPrevious = false;
};

// The fit of a W x H picture into the 50-pixel limit. Each ratio is 50 over
// one side times the other, in double precision; wide and narrow-tall
// pictures round down, the tall case keeps its fraction.
FitSize fitTileSource(float W, float H, float previousWidth, float previousHeight);

// The inner size of the working tile, as the size fields show it.
struct TileSize {
    float width = 0;
    float height = 0;
};

// The three surfaces of the main window and every operation on them:
// picLoad (the imported picture, or after a half-scale the tile before it),
// picBack (the tile source, at most 50 pixels a side) and picMain (the working
// tile, with a 2-pixel border). No operation touches a widget; each returns
// what the window needs.
class TileEngine {
public:
    static constexpr float kFitLimit = 50.0f;
    static constexpr int kMainBorder = 2;

    struct Colours {
        Pixel windowBackground = rgb(255, 255, 255); // picLoad
        Pixel activeBorder = rgb(180, 180, 180); // picBack
        Pixel buttonFace = rgb(240, 240, 240); // picMain
    };

    TileEngine();
    explicit TileEngine(const Colours& colours);

    Surface& picLoad() { return m_picLoad; }
    Surface& picBack() { return m_picBack; }
    Surface& picMain() { return m_picMain; }
    const Surface& picLoad() const { return m_picLoad; }
    const Surface& picBack() const { return m_picBack; }
    const Surface& picMain() const { return m_picMain; }

    // Sizes picBack from the inner size of picLoad.
    FitSize FitTileSource();

    // Fills picBack with the whole of picLoad, sizes picMain to twice picBack
    // and lays an unscaled copy of picBack into its top-left quarter. picLoad
    // keeps its size but holds the picture at picBack's resolution from then
    // on: it lets go of the pixels it was given.
    TileSize ImportPicture();

    // Paints the whole of picBack, scaled to w x h, into the four quarters of
    // picMain, mirrored. Does not clear picMain.
    void PaintMirrored(float w, float h);

    // The kaleidoscope: picBack four times into picMain, mirrored.
    void Kaleidoscope();

    // The half-scale mirror: the working tile becomes the tile source and is
    // mirrored again into the same area. picLoad keeps the tile as it was
    // (the one level of undo). Halves of odd sizes stay fractional, so the
    // quarters share the centre column or row and the tile stays seamless.
    TileSize HalfScale();

    // Paints picLoad back into picMain. picBack and the size stay as they are.
    void Undo();

    // Renders the tile again at W x H from picBack.
    TileSize SizeChange(float W, float H);

    TileSize tileSize() const;

private:
    Surface m_picLoad;
    Surface m_picBack;
    Surface m_picMain;
};

} // namespace tile
