// SPDX-License-Identifier: GPL-3.0-or-later
// Fitting, importing, the kaleidoscope, the half-scale, undo and the size change.
#include "tile/TileEngine.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using tile::Picture;
using tile::Pixel;
using tile::Raster;
using tile::rgb;
using tile::TileEngine;

namespace {

constexpr Pixel kButtonFace = rgb(240, 240, 240);

TileEngine makeEngine()
{
    TileEngine::Colours colours;
    colours.buttonFace = kButtonFace;
    return TileEngine(colours);
}

// Every pixel differs, and no pixel (nor any average of pixels) can be the
// button-face background: red and green stay below 200.
Raster photo(int width, int height)
{
    Raster r(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            r.setPixel(x, y,
                rgb((x * 199) / std::max(1, width - 1), (y * 199) / std::max(1, height - 1),
                    (x * 31 + y * 17) & 0xFF));
    return r;
}

void importPicture(TileEngine& engine, int width, int height)
{
    engine.picLoad().assignPicture(Picture { width, height, photo(width, height) });
    engine.FitTileSource();
    engine.ImportPicture();
}

// The tile is fully painted and mirror-symmetric about both centre lines.
::testing::AssertionResult isSeamless(const Raster& t)
{
    const int w = t.width(), h = t.height();
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const Pixel p = t.pixel(x, y);
            if (p == kButtonFace)
                return ::testing::AssertionFailure() << w << "x" << h << ": background at " << x << "," << y;
            if (p != t.pixel(w - 1 - x, y) || p != t.pixel(x, h - 1 - y))
                return ::testing::AssertionFailure()
                    << w << "x" << h << ": not mirrored at " << x << "," << y;
        }
    }
    return ::testing::AssertionSuccess();
}

} // namespace

TEST(FitAndImport, SizesOfTheTileSourceAndTheWorkingTile)
{
    struct Case {
        int width, height;
        float backWidth, backHeight;
        float tileWidth, tileHeight;
    };
    const Case cases[] = {
        { 200, 100, 50, 25, 100, 50 }, //
        { 100, 200, 25, 50, 50, 100 }, //
        { 40, 80, 25, 50, 50, 100 }, // width already under the limit
        { 30, 40, 30, 40, 60, 80 }, // not scaled
        { 50, 50, 50, 50, 100, 100 }, // the limit is inclusive
        { 60, 60, 50, 50, 100, 100 }, // square counts as wide
        { 97, 97, 50, 49, 100, 98 }, // 50 / 97 * 97 is just below 50
        { 640, 480, 50, 37, 100, 74 }, // 37.5 rounds down
        { 60, 70, 43, 50, 86, 100 }, // tall: 42.857... becomes whole pixels
        { 51, 100000, 1, 50, 2, 100 }, // a sliver never becomes an empty surface
        { 100000, 3, 50, 1, 100, 2 }, { 1000, 5, 50, 1, 100, 2 }, // Int(0.25) would be 0: one pixel
        { 3, 200, 1, 50, 2, 100 }, // Int(0.75) would be 0: one pixel
    };
    for (const Case& c : cases) {
        TileEngine engine = makeEngine();
        engine.picLoad().assignPicture(
            Picture { c.width, c.height, photo(std::min(c.width, 400), std::min(c.height, 400)) });
        engine.FitTileSource();
        const tile::TileSize size = engine.ImportPicture();
        const std::string name = std::to_string(c.width) + "x" + std::to_string(c.height);
        EXPECT_EQ(engine.picBack().width(), c.backWidth) << name;
        EXPECT_EQ(engine.picBack().height(), c.backHeight) << name;
        EXPECT_EQ(size.width, c.tileWidth) << name;
        EXPECT_EQ(size.height, c.tileHeight) << name;
        EXPECT_EQ(engine.picMain().width(), c.tileWidth + 4) << name;
        // Top-left quarter: an unscaled copy of the tile source; the rest background.
        const Raster tileImage = engine.picMain().innerImage();
        const Raster back = engine.picBack().innerImage();
        EXPECT_EQ(tileImage.pixel(0, 0), back.pixel(0, 0)) << name;
        EXPECT_EQ(tileImage.pixel(back.width() - 1, back.height() - 1),
            back.pixel(back.width() - 1, back.height() - 1));
        EXPECT_EQ(tileImage.pixel(tileImage.width() - 1, tileImage.height() - 1), kButtonFace) << name;
    }
}

TEST(FitAndImport, TheImportedPixelsAreLetGo)
{
    // A decoder's buffer, as a picture file arrives: once imported, nothing
    // of the engine keeps it alive; picLoad keeps the picture's size.
    const Raster pixels = photo(640, 480);
    auto buffer = std::make_shared<std::vector<Pixel>>(pixels.row(0), pixels.row(0) + 640 * 480);
    const std::weak_ptr<std::vector<Pixel>> watch = buffer;
    TileEngine engine = makeEngine();
    engine.picLoad().assignPicture(Picture { 640, 480, Raster(640, 480, 640, buffer->data(), buffer) });
    buffer.reset();
    engine.FitTileSource();
    engine.ImportPicture();
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(engine.picLoad().width(), 640);
    EXPECT_EQ(engine.picLoad().height(), 480);
}

TEST(FitAndImport, TheArithmeticOfTheFit)
{
    // The tall case keeps its fraction; the others round down in double precision.
    tile::FitSize tall = tile::fitTileSource(60, 70, 25, 25);
    EXPECT_FLOAT_EQ(tall.width, static_cast<float>(50.0 / 70 * 60));
    EXPECT_EQ(tall.height, 50);
    EXPECT_EQ(tile::fitTileSource(97, 97, 25, 25).height, 49);
    EXPECT_EQ(tile::fitTileSource(40, 80, 25, 25).width, 25);
    // A width that rounds to 0 keeps the previous size.
    const tile::FitSize tiny = tile::fitTileSource(0.4f, 30, 33, 44);
    EXPECT_TRUE(tiny.keepsPrevious);
    EXPECT_EQ(tiny.width, 33);
    EXPECT_EQ(tiny.height, 44);
    EXPECT_FALSE(tile::fitTileSource(0.6f, 30, 33, 44).keepsPrevious);
}

TEST(Kaleidoscope, QuartersMirrorEachOtherExactly)
{
    TileEngine engine = makeEngine();
    importPicture(engine, 100, 100);
    engine.Kaleidoscope();
    const Raster t = engine.picMain().innerImage();
    const Raster s = engine.picBack().innerImage();
    ASSERT_EQ(t.width(), 100);
    ASSERT_EQ(s.width(), 50);
    for (int y = 0; y < 100; ++y) {
        EXPECT_EQ(t.pixel(99, y), t.pixel(0, y));
        EXPECT_EQ(t.pixel(50, y), t.pixel(49, y));
        EXPECT_EQ(t.pixel(y, 99), t.pixel(y, 0));
        EXPECT_EQ(t.pixel(y, 50), t.pixel(y, 49));
    }
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 50; ++x) {
            ASSERT_EQ(t.pixel(x, y), s.pixel(x, y));
            ASSERT_EQ(t.pixel(99 - x, y), s.pixel(x, y));
            ASSERT_EQ(t.pixel(x, 99 - y), s.pixel(x, y));
            ASSERT_EQ(t.pixel(99 - x, 99 - y), s.pixel(x, y));
        }
}

TEST(HalfScale, TheOldTileShrunkIntoEachQuarter)
{
    TileEngine engine = makeEngine();
    importPicture(engine, 200, 160); // tile source 50 x 40, tile 100 x 80
    engine.Kaleidoscope();
    const Raster before = engine.picMain().innerImage();
    const tile::TileSize size = engine.HalfScale();
    EXPECT_EQ(size.width, 100);
    EXPECT_EQ(size.height, 80);
    EXPECT_EQ(engine.picLoad().innerImage(), before); // the undo state
    EXPECT_EQ(engine.picBack().width(), 50);
    EXPECT_EQ(engine.picBack().height(), 40);
    const Raster t = engine.picMain().innerImage();
    const Raster s = engine.picBack().innerImage();
    // The new tile source is the old tile at half scale: 2 x 2 means.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 50; ++x) {
            int sum = 0;
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx)
                    sum += tile::redOf(before.pixel(2 * x + dx, 2 * y + dy));
            ASSERT_NEAR(tile::redOf(s.pixel(x, y)), sum / 4.0, 0.51);
            ASSERT_EQ(t.pixel(x, y), s.pixel(x, y));
            ASSERT_EQ(t.pixel(99 - x, 79 - y), s.pixel(x, y));
        }
    EXPECT_TRUE(isSeamless(t));
}

TEST(HalfScale, TwiceThenUndoShowsTheFirstAndKeepsTheTileSource)
{
    TileEngine engine = makeEngine();
    importPicture(engine, 100, 80);
    engine.Kaleidoscope();
    engine.HalfScale();
    const Raster afterFirst = engine.picMain().innerImage();
    engine.HalfScale();
    const Raster secondSource = engine.picBack().innerImage();
    ASSERT_NE(engine.picMain().innerImage(), afterFirst);
    engine.Undo();
    EXPECT_EQ(engine.picMain().innerImage(), afterFirst);
    EXPECT_EQ(engine.picBack().innerImage(), secondSource);
    // A later size change renders from the half-scale's tile source.
    engine.SizeChange(50, 40);
    const Raster t = engine.picMain().innerImage();
    tile::Surface check(25, 20, 0, kButtonFace);
    check.PaintPicture(engine.picBack(), 0, 0, 25, 20);
    EXPECT_EQ(t.pixel(0, 0), check.innerImage().pixel(0, 0));
    EXPECT_EQ(t.pixel(24, 19), check.innerImage().pixel(24, 19));
}

TEST(SizeChange, QuartersOfTheRequestedSize)
{
    TileEngine engine = makeEngine();
    importPicture(engine, 640, 480);
    engine.Kaleidoscope();
    tile::TileSize size = engine.SizeChange(100, 100);
    EXPECT_EQ(size.width, 100);
    EXPECT_EQ(engine.picMain().innerImage().width(), 100);
    EXPECT_EQ(engine.picMain().width(), 104);
    size = engine.SizeChange(31, 30);
    EXPECT_EQ(size.width, 31);
    const Raster t = engine.picMain().innerImage();
    EXPECT_EQ(t.width(), 31);
    EXPECT_EQ(t.height(), 30);
    // hw = 15.5: the right-hand quarters are painted from x = 30 leftwards and
    // share column 15 with the left-hand ones.
    EXPECT_TRUE(isSeamless(t));
}

TEST(SizeChange, FractionalSizesStaySeamless)
{
    TileEngine engine = makeEngine();
    importPicture(engine, 640, 480);
    engine.Kaleidoscope();
    for (float w : { 50.5f, 73.25f, 10.5f, 99.9f }) {
        engine.SizeChange(w, 41.5f);
        EXPECT_TRUE(isSeamless(engine.picMain().innerImage())) << w;
        engine.HalfScale();
        EXPECT_TRUE(isSeamless(engine.picMain().innerImage())) << w;
    }
}

// Every size from 10 to 100 in each direction, odd or even: after the size
// change and after a half-scale the tile is fully painted and symmetric.
TEST(SizeChange, EverySizeIsSeamlessAfterSizeChangeAndHalfScale)
{
    TileEngine engine = makeEngine();
    importPicture(engine, 640, 480);
    engine.Kaleidoscope();
    for (int w = 10; w <= 100; ++w) {
        for (int h = 10; h <= 100; ++h) {
            engine.SizeChange(static_cast<float>(w), static_cast<float>(h));
            const Raster sized = engine.picMain().innerImage();
            ASSERT_EQ(sized.width(), w);
            ASSERT_EQ(sized.height(), h);
            ASSERT_TRUE(isSeamless(sized));
            const tile::TileSize size = engine.HalfScale();
            ASSERT_EQ(size.width, static_cast<float>(w));
            ASSERT_EQ(size.height, static_cast<float>(h));
            ASSERT_TRUE(isSeamless(engine.picMain().innerImage()));
            engine.Undo();
            ASSERT_EQ(engine.picMain().innerImage(), sized);
        }
    }
}
