// SPDX-License-Identifier: GPL-3.0-or-later
// The BMP files written: their bytes, read back by an independent decoder
// and by our reader, and the file they replace, which a failed write leaves
// as it was.
#include "picture/PictureFile.h"
#include "support/HostTools.h"
#include "support/TestFiles.h"
#include "support/TestPictures.h"
#include "tile/Raster.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

#include <cctype>
#include <cstdint>
#include <optional>

namespace {

// Reads a binary PPM (what netpbm's bmptopnm writes) into a raster.
std::optional<tile::Raster> parsePpm(const QByteArray& ppm)
{
    // The header is four fields split by whitespace: magic, width, height and largest sample
    // value. The loop stops at four, so pixel bytes are never scanned as text. Input that ends
    // early leaves fewer fields, or a last one that is empty, and is rejected below.
    QList<QByteArray> fields;
    int at = 0;
    while (fields.size() < 4 && at < ppm.size()) {
        while (at < ppm.size() && std::isspace(static_cast<unsigned char>(ppm[at])))
            ++at;
        const int start = at;
        while (at < ppm.size() && !std::isspace(static_cast<unsigned char>(ppm[at])))
            ++at;
        fields.append(ppm.mid(start, at - start));
    }
    // Exactly one byte is skipped, since a first sample of 0x20 or 0x0A is pixel data and a loop
    // over whitespace would swallow it.
    ++at; // the single whitespace before the pixels
    // A largest value of 255 means one byte per sample, which the reading below relies on.
    if (fields.size() != 4 || fields[0] != "P6" || fields[3] != "255")
        return std::nullopt;
    const int w = fields[1].toInt(), h = fields[2].toInt();
    // toInt gives 0 for text that is no number, so bad sizes end here too. The remaining bytes
    // must match exactly: 37 by 5 needs 555. Widening before the multiplication keeps a huge
    // header from overflowing int, and the match keeps p inside the buffer.
    if (w <= 0 || h <= 0 || ppm.size() - at != static_cast<qsizetype>(w) * h * 3)
        return std::nullopt;
    tile::Raster r(w, h);
    // PPM stores rows from the top and samples as red, green, blue, so they are taken in file
    // order with no flipping or swapping.
    const auto* p = reinterpret_cast<const unsigned char*>(ppm.constData() + at);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x, p += 3)
            r.setPixel(x, y, tile::rgb(p[0], p[1], p[2]));
    return r;
}

} // namespace

class tst_BmpFileWriting : public QObject {
    Q_OBJECT

private:
    // One folder serves all the tests of this object, so each file or subfolder made in it needs a
    // name of its own.
    testfiles::TestFolder m_folder { QStringLiteral("bmpwriting") };

private slots:
    void bmpReadsBackIdenticalElsewhere_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        // 37 * 3 = 111, 73 * 3 = 219, 99 * 3 = 297: every row needs padding.
        QTest::newRow("37 wide") << 37 << 5;
        QTest::newRow("73 wide") << 73 << 3;
        QTest::newRow("99 wide") << 99 << 2;
        // 100 * 3 = 300 is already a multiple of 4, so the padding loop has nothing to check in
        // this row.
        QTest::newRow("100 wide, no padding") << 100 << 4;
    }

    void bmpReadsBackIdenticalElsewhere()
    {
        SKIP_WITHOUT_HOST_TOOLS();
        QFETCH(int, width);
        QFETCH(int, height);
        const tile::Raster raster = testpictures::patterned(width, height);
        const QString file = m_folder.filePath(QStringLiteral("tile-%1.bmp").arg(width));
        QString error;
        QVERIFY2(picture::writeBmpFile(raster, file, &error), qPrintable(error));

        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray b = f.readAll();
        // BMP numbers are little-endian. The casts to unsigned char matter where char is signed: a
        // byte of 0x80 or more would otherwise spread its sign over the higher bits.
        const auto u16 = [&b](int at) {
            return static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8;
        };
        // The upper half is made unsigned before the shift, so its top bit never moves into the
        // sign of an int.
        const auto i32 = [&](int at) {
            return static_cast<std::int32_t>(u16(at) | static_cast<std::uint32_t>(u16(at + 2)) << 16);
        };
        // Rounds the row up to a multiple of 4: 111 becomes 112 (one byte of padding), 219 becomes
        // 220, 297 becomes 300 (three bytes), and 300 stays.
        const int rowBytes = (width * 3 + 3) / 4 * 4;
        QVERIFY(b.startsWith("BM"));
        QCOMPARE(i32(2), 54 + rowBytes * height); // file size
        QCOMPARE(i32(10), 54); // pixels right after the headers
        QCOMPARE(i32(14), 40); // BITMAPINFOHEADER
        QCOMPARE(i32(18), width);
        QCOMPARE(i32(22), height); // positive: bottom-up
        QCOMPARE(u16(28), 24);
        QCOMPARE(i32(30), 0); // uncompressed
        // The size field checked above is only what the header claims; this is what the file
        // holds. For 37 by 5 both are 54 + 112 * 5 = 614. It also ensures that the first stored
        // row read below exists.
        QCOMPARE(b.size(), 54 + rowBytes * height);
        // Bottom-up: the first stored row is the picture's last, padded with zeros.
        const tile::Pixel last = raster.pixel(0, height - 1);
        // A 24-bit pixel is stored blue first, so byte 54 is the blue of the bottom left pixel.
        QCOMPARE(static_cast<unsigned char>(b[54]), static_cast<unsigned char>(tile::blueOf(last)));
        for (int pad = width * 3; pad < rowBytes; ++pad)
            QCOMPARE(b[54 + pad], '\0');

        const hosttools::Result netpbm = hosttools::run(QStringLiteral("bmptopnm"), { file });
        QVERIFY2(netpbm.finished && netpbm.exitCode == 0, netpbm.errors.constData());
        const auto decoded = parsePpm(netpbm.output);
        QVERIFY(decoded);
        // Compares every pixel, which catches swapped channels or misplaced rows that the header
        // checks cannot see.
        QVERIFY(*decoded == raster);
    }

    void failedWriteLeavesExistingFileUntouched_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("folder is a file") << "folder is a file";
        QTest::newRow("target is a folder") << "target is a folder";
    }

    void failedWriteLeavesExistingFileUntouched()
    {
        QFETCH(QString, how);
        QTemporaryDir folder(m_folder.filePath(QStringLiteral("write-XXXXXX")));
        QVERIFY(folder.isValid());
        const QByteArray previous("an earlier tile, not to be lost");
        const QString existing = folder.filePath(QStringLiteral("tile.bmp"));
        {
            // The inner scope closes the file, so its bytes are on disk before the failing write
            // starts.
            QFile f(existing);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(previous);
        }
        // Both rows aim beside or beneath the existing file, never at the file itself.
        QString target = existing;
        if (how == QLatin1String("folder is a file"))
            target = existing + QStringLiteral("/tile.bmp"); // no folder can be made there, not even by root
        else if (how == QLatin1String("target is a folder"))
            target = folder.filePath(QStringLiteral("sub"));
        if (how == QLatin1String("target is a folder"))
            QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("sub")));

        QString error;
        QVERIFY(!picture::writeBmpFile(testpictures::patterned(100, 100), target, &error));
        QVERIFY(!error.isEmpty());
        QFile f(existing);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), previous);
        // No temporary file left behind.
        const QStringList left = QDir(folder.path()).entryList(QDir::Files | QDir::Hidden);
        // The filter takes files only, so the folder "sub" does not show and one expected list
        // fits both rows. Hidden files are included so that a leftover with a leading dot would be
        // seen.
        QCOMPARE(left, QStringList { QStringLiteral("tile.bmp") });
        if (how == QLatin1String("target is a folder"))
            QVERIFY(QFileInfo(target).isDir());
    }

    // A name as long as the system allows (255 bytes) is written and
    // replaced like any other: the temporary file beside it has a short name.
    void longestNamesAreWritten_data()
    {
        QTest::addColumn<QString>("name");
        // 251 letters and the 4 bytes of the ending make 255.
        QTest::newRow("255 bytes") << QString(251, QLatin1Char('t')) + QStringLiteral(".bmp");
        // Characters of 3 bytes each in UTF-8.
        QTest::newRow("255 bytes with Japanese") << QString(82, QChar(0x58C1)) + QStringLiteral("紙xy.bmp");
    }

    void longestNamesAreWritten()
    {
        QFETCH(QString, name);
        // In UTF-8, as Linux file systems keep names (also under wine).
        QCOMPARE(name.toUtf8().size(), 255);
        QTemporaryDir folder(m_folder.filePath(QStringLiteral("long-XXXXXX")));
        QVERIFY(folder.isValid());
        const QString target = folder.filePath(name);
        QString error;
        QVERIFY2(picture::writeBmpFile(testpictures::patterned(10, 10), target, &error), qPrintable(error));
        QCOMPARE(QImage(target).size(), QSize(10, 10));
        // The second picture has another size, so the check after it can tell a replaced file from
        // one left as it was.
        QVERIFY2(picture::writeBmpFile(testpictures::patterned(30, 20), target, &error), qPrintable(error));
        QCOMPARE(QImage(target).size(), QSize(30, 20));
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList { name });
    }

    void writtenBmpReadsBackThroughOurReader()
    {
        const tile::Raster raster = testpictures::patterned(73, 41);
        const QString file = m_folder.filePath(QStringLiteral("roundtrip.bmp"));
        QVERIFY(picture::writeBmpFile(raster, file));
        QVERIFY(picture::writeBmpFile(raster, file)); // replacing a file works as well
        picture::PictureReadOptions full;
        // Zero asks for the picture at full size, so its pixels can be compared one to one with
        // those written.
        full.fitLimit = 0;
        const auto picture = picture::readPictureFile(file, full);
        QVERIFY(picture);
        QVERIFY(picture->pixels == raster);
        // An empty raster is refused, and no file may appear under the name given.
        QVERIFY(!picture::writeBmpFile(tile::Raster(), m_folder.filePath(QStringLiteral("nothing.bmp"))));
        QVERIFY(!QFile::exists(m_folder.filePath(QStringLiteral("nothing.bmp"))));
    }
};

QTEST_GUILESS_MAIN(tst_BmpFileWriting)
#include "tst_bmpfilewriting.moc"
