// SPDX-License-Identifier: GPL-3.0-or-later
// Our PNG reader against Qt's: every colour type, depth, filter and
// transparency, interlaced or not, gives Qt's pixels; what lies outside the
// pixel data is passed over, what is damaged is refused.

#include "picture/PictureFile.h"
#include "support/TestPng.h"

#include <QImage>
#include <QtTest>

#include <cstdint>

namespace {

// Random bytes, the same every run.
QByteArray noise(qsizetype size, std::uint32_t seed)
{
    QByteArray b(size, '\0');
    // The top byte of the 32-bit state is taken because the low bits of such a generator repeat
    // after short periods. Unsigned overflow wraps, so the sequence is the same on every platform.
    for (auto& c : b)
        c = static_cast<char>((seed = seed * 1664525u + 1013904223u) >> 24);
    return b;
}

// Packs rows as PNG stores them, rounded up to whole bytes: 13 pixels of 1 bit take (13 + 7) / 8 =
// 2 bytes, 13 of 24 bits take 39. The row number is added to the seed so that rows differ.
QList<QByteArray> noisyRows(int width, int height, int bitsPerPixel, std::uint32_t seed)
{
    QList<QByteArray> rows;
    for (int y = 0; y < height; ++y)
        rows.append(noise(
            static_cast<qsizetype>((static_cast<std::size_t>(width) * bitsPerPixel + 7) / 8), seed + y));
    return rows;
}

// A fitLimit of 0 asks for the picture unscaled, which lets the tests compare it with Qt's at the
// same coordinates.
picture::PictureReadOptions fullSize()
{
    picture::PictureReadOptions options;
    options.fitLimit = 0;
    return options;
}

// What Qt makes of the file, as straight 0xAARRGGBB.
QImage qtPixels(const QByteArray& png)
{
    QImage image = QImage::fromData(png, "png");
    // Both formats hold colours not multiplied by alpha, and pixel() on RGB32 reports alpha 255,
    // so results compare directly as whole 32-bit values.
    return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
}

// The seed is fixed, so calls differ only in the chunks around the pixels and in how the pixel
// data is split, never in the picture itself.
QByteArray smallPng(const QByteArray& before = {}, int idatSize = 1 << 20)
{
    return testpng::file(20, 10, 8, testpng::Rgb, false, noisyRows(20, 10, 24, 5), before, idatSize);
}

} // namespace

class tst_PngReader : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
#ifndef TESSALO_STREAMING_PNG
        // Skipping here skips all the tests of the class; otherwise Qt would be compared with
        // itself.
        QSKIP("this build reads PNG through Qt");
#endif
    }

    void everyKindGivesQtsPixels_data()
    {
        QTest::addColumn<int>("colourType");
        QTest::addColumn<int>("depth");
        QTest::addColumn<bool>("interlaced");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QByteArray>("before"); // PLTE, tRNS
        using namespace testpng;
        QByteArray palette;
        // Entries are three bytes, red, green, blue. With 200 of them, random 8-bit indices from
        // 200 to 255 point past the end.
        for (int i = 0; i < 200; ++i) // fewer entries than 8 bits can name
        {
            palette += static_cast<char>(i);
            palette += static_cast<char>(255 - i);
            palette += static_cast<char>(i * 7);
        }
        const QByteArray plte = chunk("PLTE", palette);
        const QByteArray plte3 = chunk("PLTE", palette.left(9)); // three colours for up to four indices
        // Covers entries 0 to 99 only; PNG treats palette entries beyond the end of tRNS as
        // opaque.
        const QByteArray paletteAlpha = chunk("tRNS", noise(100, 3));
        const struct {
            const char* name;
            int type, depth;
            bool interlaced;
            QByteArray before;
        } kinds[] = {
            { "grey 1", Grey, 1, false, {} },
            { "grey 1, white transparent", Grey, 1, true, chunk("tRNS", QByteArray("\0\1", 2)) },
            { "grey 2", Grey, 2, true, {} },
            { "grey 4", Grey, 4, false, {} },
            { "grey 8", Grey, 8, true, {} },
            { "grey 16", Grey, 16, false, {} },
            { "grey 16, one level transparent", Grey, 16, true, chunk("tRNS", noise(2, 77)) },
            { "RGB 8", Rgb, 8, false, {} },
            { "RGB 8 interlaced", Rgb, 8, true, {} },
            { "RGB 16", Rgb, 16, false, {} },
            { "RGB 16 interlaced", Rgb, 16, true, {} },
            { "palette 1", Palette, 1, false, plte },
            { "palette 2, indices past it", Palette, 2, true, plte3 },
            { "palette 4 with alpha", Palette, 4, true, plte + paletteAlpha },
            { "palette 8, indices past it, alpha", Palette, 8, false, plte + paletteAlpha },
            { "grey and alpha 8", GreyAlpha, 8, false, {} },
            { "grey and alpha 16", GreyAlpha, 16, true, {} },
            { "RGBA 8", Rgba, 8, true, {} },
            { "RGBA 16", Rgba, 16, false, {} },
            { "RGB with a tRNS that fits no colour type", Rgba, 8, false, chunk("tRNS", noise(6, 1)) },
        };
        // A width of 13 makes rows of 1, 2 and 4 bits per pixel (13, 26 and 52 bits) end inside a
        // byte when not interlaced.
        for (const auto& k : kinds)
            QTest::addRow("%s", k.name) << k.type << k.depth << k.interlaced << 13 << 11 << k.before;
        // Passes of Adam7 that hold nothing.
        QTest::newRow("interlaced 1 x 1") << int(Rgb) << 8 << true << 1 << 1 << QByteArray();
        // Leaves the second, third and fifth passes empty: they start at column 4, row 4 and row
        // 2.
        QTest::newRow("interlaced 3 x 2") << int(Grey) << 4 << true << 3 << 2 << QByteArray();
        // Two columns empty the second and fourth passes, which start at columns 4 and 2, while
        // the ninth row gives the first pass a second line.
        QTest::newRow("interlaced 2 x 9") << int(Rgba) << 16 << true << 2 << 9 << QByteArray();
    }

    void everyKindGivesQtsPixels()
    {
        QFETCH(int, colourType);
        QFETCH(int, depth);
        QFETCH(bool, interlaced);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(QByteArray, before);
        const int channels = colourType == testpng::Rgb ? 3
            : colourType == testpng::GreyAlpha          ? 2
            : colourType == testpng::Rgba               ? 4
                                                        : 1;
        // One pixel is made the transparent colour, where there is one.
        QList<QByteArray> rows = noisyRows(width, height, channels * depth, 11);
        // An empty chunk takes 12 bytes (length, type, checksum), so a longer one carries a level,
        // at offset 8. It is copied over the second pixel of the middle row, since random 16-bit
        // samples would hardly ever match it.
        if (colourType == testpng::Grey && depth == 16 && before.size() > 12)
            rows[height / 2].replace(2, 2, before.mid(8, 2));
        // 0xA5 is 10100101 in bits, so the first eight pixels hold both black and white, and white
        // is the level the tRNS row makes transparent.
        if (colourType == testpng::Grey && depth == 1)
            rows[0][0] = static_cast<char>(0xA5);
        const QByteArray png = testpng::file(width, height, depth, colourType, interlaced, rows, before);
        const QImage expected = qtPixels(png);
        QVERIFY(!expected.isNull());
        QString error;
        const auto picture = picture::readPictureData(png, "png", fullSize(), &error);
        QVERIFY2(picture, qPrintable(error));
        QCOMPARE(picture->width, width);
        QCOMPARE(picture->height, height);
        // The reader must report alpha by what the pixels hold, not by the colour type or the
        // presence of a tRNS chunk.
        bool transparent = false;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                transparent = transparent || qAlpha(expected.pixel(x, y)) < 255;
        QCOMPARE(picture->pixels.hasAlpha(), transparent);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                QVERIFY2(picture->pixels.pixel(x, y) == expected.pixel(x, y),
                    qPrintable(QStringLiteral("(%1, %2): %3 against Qt's %4")
                                   .arg(x)
                                   .arg(y)
                                   .arg(picture->pixels.pixel(x, y), 8, 16, QLatin1Char('0'))
                                   .arg(expected.pixel(x, y), 8, 16, QLatin1Char('0'))));
    }

    // What is not pixel data is passed over unread, however it looks; what
    // the pixels need is checked.
    void chunksAroundThePixels_data()
    {
        QTest::addColumn<QByteArray>("png");
        QTest::addColumn<bool>("read");
        using testpng::chunk;
        const QByteArray good = smallPng();
        // The signature is 8 bytes and IHDR 25: 13 of data and 12 around them. Chunks go in after
        // it because IHDR must come first.
        const qsizetype afterHeader = 8 + 25;
        const auto withBefore = [&](const QByteArray& chunks) {
            return good.left(afterHeader) + chunks + good.mid(afterHeader);
        };
        QByteArray badCrc = chunk("tEXt", "Comment\0hello");
        // Flips one bit of the checksum, which ends the chunk, and leaves its contents intact.
        badCrc[badCrc.size() - 1] = static_cast<char>(badCrc[badCrc.size() - 1] ^ 1);
        const qsizetype idat = good.indexOf("IDAT");
        QByteArray damaged = good;
        // The index points at the chunk's type, so its data starts 4 further on; offset 10 falls
        // past the two-byte zlib header, in the compressed stream.
        damaged[idat + 10] = static_cast<char>(damaged[idat + 10] ^ 0x40);
        const QByteArray frame = chunk("fcTL", QByteArray(26, '\x01'));

        QTest::newRow("ancillary chunk with a wrong checksum") << withBefore(badCrc) << true;
        QTest::newRow("colour profile and gamma") << withBefore(
            chunk("iCCP", "icc\0\0" + noise(300, 9)) + chunk("gAMA", QByteArray("\0\1\x86\xA0", 4)))
                                                  << true;
        QTest::newRow("animated: the IDAT picture")
            << withBefore(chunk("acTL", QByteArray("\0\0\0\2\0\0\0\0", 8)) + frame)
                + chunk("fdAT", noise(40, 2))
            << true;
        QTest::newRow("pixel data in chunks of a byte") << smallPng({}, 1) << true;
        // The 12 bytes cut off are the empty IEND. The chunk in its place claims 0x7FFFFFFF bytes
        // and has three, so this passes only if reading stops once the pixels are complete.
        QTest::newRow("chunks after the pixels not read")
            << good.left(good.size() - 12) + QByteArray("\x7F\xFF\xFF\xFFzTXt", 8) + "cut" << true;
        // The capital first letter marks a chunk as critical, and PNG forbids a decoder to ignore
        // one it does not know.
        QTest::newRow("unknown critical chunk") << withBefore(chunk("CgBI", QByteArray(4, '\0'))) << false;
        QTest::newRow("pixel data damaged") << damaged << false;
        QTest::newRow("cut inside the pixel data") << good.left(idat + 20) << false;
        // Claims 65536 bytes, far more than the file has. Unlike the cut chunk after the pixels,
        // this one stands before them and must be got past.
        QTest::newRow("chunk longer than the file")
            << withBefore(QByteArray("\0\1\0\0tEXt", 8) + "short") << false;
        // From the type, 4 bytes of it, 40 of data and 4 of checksum lead to the next chunk, hence
        // 40 + 8. PNG requires IDAT chunks to follow one another directly.
        QTest::newRow("another chunk between pixel chunks")
            << smallPng({}, 40).replace(good.indexOf("IDAT") + 40 + 8, 0, chunk("tEXt", "a\0b")) << false;
        QTest::newRow("palette picture without a palette")
            << testpng::file(4, 4, 8, testpng::Palette, false, noisyRows(4, 4, 8, 1)) << false;
        // A row is one filter byte and 20 x 3 of colour, 61 in all. Five of the ten rows are given
        // in a complete zlib stream, so only the row count is wrong.
        QTest::newRow("pixel data ends early") << testpng::header(20, 10, 8, testpng::Rgb)
                + chunk("IDAT", testpng::zlib(QByteArray(61 * 5, '\0')))
                + chunk("IEND", {}) << false;
    }

    void chunksAroundThePixels()
    {
        QFETCH(QByteArray, png);
        QFETCH(bool, read);
        QString error;
        const auto picture = picture::readPictureData(png, "png", fullSize(), &error);
        QCOMPARE(bool(picture), read);
        if (!read) {
            // The message says that the file is damaged or cut off partway; all refusals here must
            // give this same text.
            QCOMPARE(error, QStringLiteral("ファイルが壊れているか、途中で切れています。"));
            return;
        }
        // The rows expected to be read all carry smallPng's pixels, so one reference serves them
        // all.
        const QImage expected = qtPixels(smallPng());
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 20; ++x)
                QCOMPARE(picture->pixels.pixel(x, y), expected.pixel(x, y));
    }
};

// Runs without a GUI application, so no display is needed; QImage works without one.
QTEST_GUILESS_MAIN(tst_PngReader)
#include "tst_pngreader.moc"
