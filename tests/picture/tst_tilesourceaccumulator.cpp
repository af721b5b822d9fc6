// SPDX-License-Identifier: GPL-3.0-or-later
// The area average a streaming reader builds as it decodes: the tile source
// it gives is the one the tile engine makes from the whole picture, whatever
// the order the pixels come in and however the picture is stored.

#include "picture/PictureOrientation.h"
#include "picture/TileSourceAccumulator.h"
#include "tile/TileEngine.h"

#include <QtTest>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

enum class Order { Rows, RowsBackwards, Interlaced, Tiles };

// A picture whose every pixel differs from its neighbours, with an optional
// pattern of transparent and half-transparent pixels.
tile::Raster noisy(int width, int height, bool holes = false)
{
    tile::Raster r(width, height);
    std::uint32_t seed = static_cast<std::uint32_t>(width * 7919 + height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            tile::Pixel p = seed | 0xFF000000u;
            if (holes && (x / 5 + y / 3) % 4 == 0)
                p = (p & 0x00FFFFFFu) | static_cast<tile::Pixel>((seed >> 13) & 0xFF) << 24;
            r.setPixel(x, y, p);
        }
    }
    return r;
}

// Feeds `stored` to `acc` in the given order.
void feed(picture::TileSourceAccumulator& acc, const tile::Raster& stored, Order order)
{
    const int w = stored.width(), h = stored.height();
    switch (order) {
    case Order::Rows:
        for (int y = 0; y < h; ++y)
            acc.addRow(y, stored.row(y));
        break;
    case Order::RowsBackwards:
        for (int y = h - 1; y >= 0; --y)
            acc.addRow(y, stored.row(y));
        break;
    case Order::Interlaced: {
        // The seven passes of Adam7.
        const int passes[7][4] = { { 0, 0, 8, 8 }, { 4, 0, 8, 8 }, { 0, 4, 4, 8 }, { 2, 0, 4, 4 },
            { 0, 2, 2, 4 }, { 1, 0, 2, 2 }, { 0, 1, 1, 2 } };
        std::vector<tile::Pixel> buffer;
        for (const auto& p : passes) {
            for (int y = p[1]; y < h; y += p[3]) {
                buffer.clear();
                for (int x = p[0]; x < w; x += p[2])
                    buffer.push_back(stored.pixel(x, y));
                acc.addPixels(y, buffer.data(), static_cast<int>(buffer.size()), p[0], p[2]);
            }
        }
        break;
    }
    case Order::Tiles:
        // Tiles of 7 x 5, a column of tiles at a time, cut by the edges.
        for (int tx = 0; tx < w; tx += 7)
            for (int ty = 0; ty < h; ty += 5)
                for (int y = ty; y < std::min(h, ty + 5); ++y)
                    acc.addPixels(y, stored.row(y) + tx, std::min(7, w - tx), tx);
        break;
    }
}

// The tile source the engine makes of `picture`.
tile::Raster tileSourceOf(const tile::Picture& picture, tile::Pixel background = tile::rgb(255, 255, 255))
{
    tile::TileEngine::Colours colours;
    colours.windowBackground = background;
    tile::TileEngine engine(colours);
    engine.picLoad().assignPicture(picture);
    engine.FitTileSource();
    engine.ImportPicture();
    return engine.picBack().innerImage();
}

tile::Picture wholePicture(const tile::Raster& stored, int orientation)
{
    tile::Raster upright = picture::orientUpright(stored, orientation);
    upright.setHasAlpha(stored.hasAlpha());
    return { upright.width(), upright.height(), upright };
}

// What the accumulator makes of the decoded pixels `decoded`: the picture
// itself, unless `grid` says what part of a picture they are.
tile::Picture accumulated(const tile::Raster& decoded, int orientation, Order order,
    const picture::PictureReadOptions& options = {}, const picture::DecodedGrid& grid = {},
    QSize stored = QSize())
{
    if (stored.isEmpty())
        stored = QSize(decoded.width(), decoded.height());
    picture::TileSourceAccumulator acc(stored.width(), stored.height(), orientation, options, grid);
    if (!acc.start())
        qFatal("no memory for the accumulator");
    feed(acc, decoded, order);
    return acc.picture();
}

int largestDifference(const tile::Raster& a, const tile::Raster& b)
{
    int most = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            for (int shift : { 0, 8, 16, 24 })
                most = std::max(most,
                    std::abs(static_cast<int>((a.pixel(x, y) >> shift) & 0xFF)
                        - static_cast<int>((b.pixel(x, y) >> shift) & 0xFF)));
    return most;
}

} // namespace

class tst_TileSourceAccumulator : public QObject {
    Q_OBJECT

private slots:
    void givesTheEnginesTileSource_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("order");
        const struct {
            const char* name;
            int width, height;
        } sizes[] = {
            { "wide, whole cells", 300, 200 },
            { "square just under twice the limit", 97, 97 },
            { "wide and thin", 1003, 61 },
            { "tall, fractional width", 61, 1003 },
            { "tall, already narrow", 40, 83 },
            { "small, not scaled", 30, 41 },
        };
        const char* orders[] = { "rows", "rows backwards", "interlaced", "tiles" };
        for (const auto& s : sizes)
            for (int o = 0; o < 4; ++o)
                QTest::addRow("%s, %s", s.name, orders[o]) << s.width << s.height << o;
    }

    // Every orientation, every order: byte for byte the engine's tile source
    // from the whole upright picture.
    void givesTheEnginesTileSource()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, order);
        const tile::Raster stored = noisy(width, height);
        for (int orientation = 1; orientation <= 8; ++orientation) {
            const tile::Picture reference = wholePicture(stored, orientation);
            const tile::Picture picture = accumulated(stored, orientation, static_cast<Order>(order));
            QCOMPARE(picture.width, reference.width);
            QCOMPARE(picture.height, reference.height);
            QVERIFY(!picture.pixels.hasAlpha());
            // The grid is the tile source itself (or the picture, when it fits).
            QVERIFY(picture.pixels.width() <= 50 || picture.pixels.width() == picture.width);
            QVERIFY2(tileSourceOf(picture) == tileSourceOf(reference),
                qPrintable(QStringLiteral("orientation %1").arg(orientation)));
        }
    }

    // Transparent pixels let the background through as they do at full
    // size: exactly when the background is known while averaging, to within
    // a level when the picture keeps its alpha. A picture whose alpha is
    // everywhere opaque has none.
    void transparencyShowsTheBackground()
    {
        const tile::Pixel background = tile::rgb(10, 220, 90);
        tile::Raster stored = noisy(203, 150, true);
        stored.setHasAlpha(true);
        for (const Order order : { Order::Rows, Order::Interlaced }) {
            const tile::Picture picture = accumulated(stored, 6, order);
            QVERIFY(picture.pixels.hasAlpha());
            QVERIFY(largestDifference(
                        tileSourceOf(picture, background), tileSourceOf(wholePicture(stored, 6), background))
                <= 1);
        }

        // Laid over the surface's background as they arrive, exactly.
        picture::PictureReadOptions over;
        over.background = background;
        for (const Order order : { Order::Tiles, Order::Interlaced }) {
            const tile::Picture picture = accumulated(stored, 3, order, over);
            QVERIFY(!picture.pixels.hasAlpha());
            QCOMPARE(tileSourceOf(picture, background), tileSourceOf(wholePicture(stored, 3), background));
        }

        tile::Raster clear(120, 80, 0x00000000u);
        const tile::Picture none = accumulated(clear, 1, Order::Rows);
        QCOMPARE(tileSourceOf(none, background), tile::Raster(50, 33, background));

        const tile::Picture opaque = accumulated(noisy(120, 80), 1, Order::Rows);
        QVERIFY(!opaque.pixels.hasAlpha());
    }

    // A picture decoded at 1/d of its size, each decoded pixel the mean of a
    // block of d x d (the last ones of what is left): where the picture is
    // even within each block, the blocks give the whole picture's tile source.
    void blocksCoverThePictureAsDecoded()
    {
        const int width = 1003, height = 611, d = 8; // both sides end in a partial block
        const tile::Raster blocks = noisy((width + d - 1) / d, (height + d - 1) / d);
        tile::Raster full(width, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                full.setPixel(x, y, blocks.pixel(x / d, y / d));
        for (const int orientation : { 1, 3, 6, 8 }) {
            const tile::Picture picture = accumulated(blocks, orientation, Order::Rows, {},
                picture::DecodedGrid { blocks.width(), blocks.height(), d }, QSize(width, height));
            QCOMPARE(picture.width, picture::orientationSwapsSides(orientation) ? height : width);
            QVERIFY2(
                largestDifference(tileSourceOf(picture), tileSourceOf(wholePicture(full, orientation))) <= 1,
                qPrintable(QStringLiteral("orientation %1").arg(orientation)));
        }
    }

    // A picture read at full size asked for: the decoded pixels, upright.
    void fullSizeKeepsEveryPixel()
    {
        picture::PictureReadOptions full;
        full.fitLimit = 0;
        const tile::Raster stored = noisy(90, 70);
        const tile::Picture picture = accumulated(stored, 8, Order::Interlaced, full);
        QCOMPARE(picture.pixels, picture::orientUpright(stored, 8));
    }

    // What it holds does not grow with the picture.
    void memoryDoesNotGrowWithThePicture()
    {
        const picture::TileSourceAccumulator small(4000, 3000, 1, {});
        const picture::TileSourceAccumulator large(100000, 60000, 6, {});
        QVERIFY(small.workingBytes() < (1u << 20));
        QVERIFY(large.workingBytes() < (4u << 20));
        QCOMPARE(large.gridWidth(), 30);
        QCOMPARE(large.gridHeight(), 50);
    }
};

QTEST_GUILESS_MAIN(tst_TileSourceAccumulator)
#include "tst_tilesourceaccumulator.moc"
