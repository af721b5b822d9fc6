// SPDX-License-Identifier: GPL-3.0-or-later
// The picture surface: sizes, units, clearing, assigning and painting.
#include "tile/NumberText.h"
#include "tile/Resample.h"
#include "tile/Surface.h"

#include <gtest/gtest.h>

using tile::Picture;
using tile::Pixel;
using tile::Raster;
using tile::rgb;
using tile::Surface;

namespace {

// Tests Surface through what innerImage() returns, plus the resampler and the number formatting on
// their own. Most surface tests fill a source with assignPicture(), paint it onto another surface
// and check single pixels, both inside the painted area and just outside it. This grey is the
// background that unpainted pixels must still show.
constexpr Pixel kBackground = rgb(240, 240, 240);

Picture pictureOf(const Raster& raster)
{
    // Stated size and raster size agree here, so the picture is held at full resolution.
    return Picture { raster.width(), raster.height(), raster };
}

// A raster whose every pixel differs from every other one.
Raster distinctRaster(int width, int height)
{
    // Red holds x and green holds y, which keeps pixels distinct as long as both stay below 256.
    Raster r(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            r.setPixel(x, y, rgb(x, y, (x * 7 + y * 3) & 0xFF));
    return r;
}

} // namespace

TEST(Surface, FractionalSizesEndAsWholePixelsNeverZero)
{
    struct Case {
        float set;
        float expected;
    };
    // Halves go to the even neighbour (54.5 to 54, 55.5 to 56), and whatever would end below one
    // pixel, negative sizes included, becomes 1.
    const Case cases[]
        = { { 54.5f, 54 }, { 55.5f, 56 }, { 33.33f, 33 }, { 0.4f, 1 }, { 0, 1 }, { -7, 1 }, { 100, 100 } };
    for (const Case& c : cases) {
        Surface s(10, 10, 0, kBackground);
        s.setWidth(c.set);
        s.setHeight(c.set);
        EXPECT_EQ(s.width(), c.expected) << c.set;
        EXPECT_EQ(s.height(), c.expected) << c.set;
        EXPECT_GE(s.innerPixelWidth(), 1);
    }
}

TEST(Surface, BorderMakesTheInnerAreaSmallerAndNewSizeResetsUnits)
{
    Surface s(104, 78, 2, kBackground);
    // The border counts on both sides: 104 - 2 * 2 = 100 and 78 - 2 * 2 = 74.
    EXPECT_EQ(s.innerPixelWidth(), 100);
    EXPECT_EQ(s.innerPixelHeight(), 74);
    EXPECT_EQ(s.ScaleWidth(), 100);
    s.setScaleWidth(73.5f);
    EXPECT_EQ(s.ScaleWidth(), 73.5f);
    s.setScaleWidth(0); // ignored
    EXPECT_EQ(s.ScaleWidth(), 73.5f);
    s.setWidth(50);
    // The new width drops the 73.5 units set before and returns to pixels: 50 - 4 = 46.
    EXPECT_EQ(s.ScaleWidth(), 46);
}

TEST(Surface, ClearShowsTheBackgroundAndAssignTakesThePictureSize)
{
    Surface s(49, 49, 0, kBackground);
    EXPECT_EQ(s.innerImage(), Raster(49, 49, kBackground));
    const Raster picture = distinctRaster(64, 32);
    s.assignPicture(pictureOf(picture));
    EXPECT_EQ(s.width(), 64);
    EXPECT_EQ(s.height(), 32);
    EXPECT_EQ(s.innerImage(), picture);
    s.Clear();
    // Clearing removes the picture but keeps the size taken from it.
    EXPECT_EQ(s.innerImage(), Raster(64, 32, kBackground));
}

TEST(Surface, TransparentPixelsShowTheBackground)
{
    Raster r(2, 1);
    r.setPixel(0, 0, 0x00FF0000u); // fully transparent red
    r.setPixel(1, 0, 0x80000000u); // half transparent black
    r.setHasAlpha(true);
    Surface s(1, 1, 0, rgb(200, 100, 0));
    s.assignPicture(pictureOf(r));
    const Raster out = s.innerImage();
    EXPECT_EQ(out.pixel(0, 0), rgb(200, 100, 0));
    // Alpha 0x80 is 128 of 255, so 127/255 of the background remains: 200 gives 99.6 and 100 gives
    // 49.8, rounded to 100 and 50.
    EXPECT_EQ(out.pixel(1, 0), rgb(100, 50, 0));
}

TEST(Surface, ReducedPictureKeepsItsTrueSizeAndPaintsAsTheWholePicture)
{
    // A 400 x 200 picture held at 1/4 resolution, as a JPEG decoded at a DCT scale.
    Raster reduced(100, 50, rgb(10, 20, 30));
    Surface load(49, 49, 0, kBackground);
    load.assignPicture(Picture { 400, 200, reduced });
    EXPECT_EQ(load.ScaleWidth(), 400);
    EXPECT_EQ(load.ScaleHeight(), 200);
    Surface back(50, 25, 0, kBackground);
    // The source rectangle is in the picture's stated 400 x 200, not in the 100 x 50 pixels
    // actually held.
    back.PaintPicture(load, 0, 0, 50, 25, 0, 0, 400, 200);
    EXPECT_EQ(back.innerImage(), Raster(50, 25, rgb(10, 20, 30)));
}

TEST(Surface, NegativeExtentsMirrorAndMakeThePointTheLastColumnAndRow)
{
    const Raster src = distinctRaster(3, 2);
    Surface source(3, 2, 0, kBackground);
    source.assignPicture(pictureOf(src));
    Surface dest(10, 10, 0, kBackground);
    // From (5, 6) the picture runs left over columns 5, 4, 3 and up over rows 6, 5.
    dest.PaintPicture(source, 5, 6, -3, -2);
    const Raster out = dest.innerImage();
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(out.pixel(5 - x, 6 - y), src.pixel(x, y)) << x << "," << y;
    // The neighbours just right of, left of and below the painted area must be untouched.
    EXPECT_EQ(out.pixel(6, 6), kBackground);
    EXPECT_EQ(out.pixel(2, 6), kBackground);
    EXPECT_EQ(out.pixel(5, 7), kBackground);
}

TEST(Surface, SourceRectangleAndClippingAtTheEdges)
{
    const Raster src = distinctRaster(8, 8);
    Surface source(8, 8, 0, kBackground);
    source.assignPicture(pictureOf(src));
    Surface dest(4, 4, 0, kBackground);
    // Source 4..8 goes to 2..6, but the surface ends at 4, so only source columns and rows 4 and 5
    // land.
    dest.PaintPicture(source, 2, 2, 4, 4, 4, 4, 4, 4); // half of it falls outside
    const Raster out = dest.innerImage();
    EXPECT_EQ(out.pixel(2, 2), src.pixel(4, 4));
    EXPECT_EQ(out.pixel(3, 3), src.pixel(5, 5));
    EXPECT_EQ(out.pixel(1, 1), kBackground);
}

TEST(Surface, UnitsOtherThanPixelsScaleTheDestination)
{
    Surface source(1, 1, 0, kBackground);
    source.assignPicture(pictureOf(Raster(1, 1, rgb(1, 2, 3))));
    Surface dest(24, 24, 2, kBackground); // 20 x 20 pixels inside
    // Ten units over 20 pixels make each unit two pixels wide.
    dest.setScaleWidth(10);
    dest.setScaleHeight(10);
    dest.PaintPicture(source, 5, 5, 5, 5); // units 5..10 = pixels 10..20
    const Raster out = dest.innerImage();
    EXPECT_EQ(out.pixel(10, 10), rgb(1, 2, 3));
    EXPECT_EQ(out.pixel(19, 19), rgb(1, 2, 3));
    EXPECT_EQ(out.pixel(9, 10), kBackground);
}

TEST(Resample, EachPixelIsTheMeanOfTheAreaItCovers)
{
    // Three source columns into two: the middle one is split between them.
    Raster src(3, 1);
    src.setPixel(0, 0, rgb(0, 0, 0));
    src.setPixel(1, 0, rgb(30, 90, 150));
    src.setPixel(2, 0, rgb(60, 180, 240));
    Raster dst(2, 1, kBackground);
    // Each target pixel covers 1.5 source columns. Red on the left is (0 + 30 / 2) / 1.5 = 10, on
    // the right (30 / 2 + 60) / 1.5 = 50.
    tile::paintResampled(src, { 0, 0, 3, 1 }, dst, { 0, 0, 2, 1 }, false, false);
    EXPECT_EQ(dst.pixel(0, 0), rgb(10, 30, 50));
    EXPECT_EQ(dst.pixel(1, 0), rgb(50, 150, 210));
}

TEST(Resample, MirroredPaintIsTheExactMirrorOfTheUnmirroredOne)
{
    const Raster src = distinctRaster(17, 13);
    // Whole and fractional extents, some reducing the 17 x 13 source and one enlarging it both
    // ways.
    for (double extent : { 5.0, 5.5, 7.25, 13.0, 20.5 }) {
        Raster plain(30, 30, kBackground), mirrored(30, 30, kBackground);
        tile::paintResampled(src, { 0, 0, 17, 13 }, plain, { 0, 0, extent, extent }, false, false);
        // The target is mirrored too: at 5.5 the plain paint half covers column 5 and this one
        // half covers column 24, which is 29 - 5.
        tile::paintResampled(
            src, { 0, 0, 17, 13 }, mirrored, { 30 - extent, 30 - extent, 30, 30 }, true, true);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 30; ++x)
                ASSERT_EQ(plain.pixel(x, y), mirrored.pixel(29 - x, 29 - y))
                    << extent << " at " << x << "," << y;
    }
}

TEST(NumberText, SizesAreWrittenAsPlainNumbers)
{
    // Whole values come without a decimal point, and a fraction keeps its digits.
    EXPECT_EQ(tile::formatNumber(100), "100");
    EXPECT_EQ(tile::formatNumber(74), "74");
    EXPECT_EQ(tile::formatNumber(36.5f), "36.5");
    EXPECT_EQ(tile::formatNumber(0), "0");
}
