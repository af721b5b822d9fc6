// SPDX-License-Identifier: GPL-3.0-or-later
// Files made to exhaust the reader, each brought in every way a picture comes
// in: opened as a file, pasted, dropped. Each is refused or read without the
// program's memory growing by more than 64 MiB; nothing it says about its
// size is trusted beyond what it really holds.
#include "picture/PictureFile.h"
#include "platform/ClipboardReader.h"
#include "platform/QtClipboard.h"
#include "support/ProcessMemory.h"
#include "support/TestFiles.h"
#include "support/TestPng.h"
#include "support/TestTiff.h"
#include "support/TestWebp.h"
#include "ui/PictureDrop.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QMimeData>
#include <QTest>

#include <cstdint>
#include <memory>
#include <optional>

using testmemory::peakResidentKiB;

namespace {

enum class Way { File, Paste, Drop };

// A clipboard owner that offers one picture.
class OneFormatReader : public platform::ClipboardReader {
public:
    OneFormatReader(QString type, QByteArray bytes)
        : m_type(std::move(type))
        , m_bytes(std::move(bytes))
    {
    }
    QStringList formats(QDeadlineTimer) override { return { m_type }; }
    std::optional<QByteArray> data(const QString& format, qint64 maxBytes, QDeadlineTimer) override
    {
        if (format != m_type || m_bytes.size() > maxBytes)
            return std::nullopt;
        return m_bytes;
    }

private:
    QString m_type;
    QByteArray m_bytes;
};

QByteArray be32(std::uint32_t v)
{
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = static_cast<char>(v >> (24 - 8 * i));
    return b;
}

QByteArray le(std::uint32_t v, int bytes)
{
    QByteArray b(bytes, '\0');
    for (int i = 0; i < bytes; ++i)
        b[i] = static_cast<char>(v >> (8 * i));
    return b;
}

QByteArray riffChunk(const QByteArray& fourcc, const QByteArray& data)
{
    return fourcc + le(static_cast<std::uint32_t>(data.size()), 4) + data + (data.size() % 2 ? "\0" : "");
}

QByteArray encoded(const QImage& image, const char* format, int quality = -1, bool progressive = false)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    writer.setProgressiveScanWrite(progressive);
    if (!writer.write(image))
        qFatal("cannot encode %s", format);
    return bytes;
}

// A 4 x 4 RGB picture, and `before` ahead of its pixel data.
QByteArray smallPng(const QByteArray& before)
{
    QList<QByteArray> rows(4, QByteArray(12, '\x50'));
    return testpng::file(4, 4, 8, testpng::Rgb, false, rows, before);
}

// An animated WebP whose canvas is 16383 x 4096 and whose one frame is 1 x 1.
QByteArray animatedWebp()
{
    QImage dot(1, 1, QImage::Format_RGB32);
    dot.fill(Qt::red);
    const QByteArray lossless = encoded(dot, "webp", 100).mid(12); // its VP8L chunk
    QByteArray vp8x = QByteArray(1, '\x02') + QByteArray(3, '\0') + le(16383 - 1, 3) + le(4096 - 1, 3);
    QByteArray frame
        = le(0, 3) + le(0, 3) + le(0, 3) + le(0, 3) + le(100, 3) + QByteArray(1, '\0') + lossless;
    QByteArray body = "WEBP" + riffChunk("VP8X", vp8x) + riffChunk("ANIM", QByteArray(6, '\0'))
        + riffChunk("ANMF", frame);
    return "RIFF" + le(static_cast<std::uint32_t>(body.size()), 4) + body;
}

} // namespace

class tst_HostilePictures : public QObject {
    Q_OBJECT

private:
    testfiles::TestFolder m_folder { QStringLiteral("hostile") };

    // Brings `bytes` in `way`; `padTo` makes the file that long (holes, no
    // disk used).
    std::optional<tile::Picture> bringIn(Way way, QByteArray bytes, const QString& type, qint64 padTo = 0)
    {
        picture::PictureReadOptions options;
        options.background = tile::rgb(255, 255, 255);
        if (way == Way::File) {
            QFile file(m_folder.filePath(QStringLiteral("hostile")));
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()
                || (padTo > 0 && !file.resize(padTo)))
                qFatal("cannot write the hostile file");
            file.close();
            bytes.clear();
            return picture::readPictureFile(file.fileName(), options);
        }
        if (way == Way::Paste) {
            platform::QtClipboard clipboard(std::make_unique<OneFormatReader>(type, bytes));
            return clipboard.picture(clipboard.formats(), options);
        }
        QMimeData data;
        data.setData(type, bytes);
        return PictureDrop::imageData(&data).decode(options);
    }

private slots:
    // First: the same paste before and after a file is opened. Qt's own
    // allocation limit is the process's; it must be the same whichever read
    // comes first.
    void pasteDoesNotDependOnWhatWasReadBefore()
    {
        const QByteArray webp = animatedWebp();
        const long before = peakResidentKiB();
        const bool first = bool(bringIn(Way::Paste, webp, QStringLiteral("image/webp")));
        QVERIFY(bringIn(Way::File, smallPng({}), QString()));
        const bool second = bool(bringIn(Way::Paste, webp, QStringLiteral("image/webp")));
        QCOMPARE(second, first);
        QVERIFY2(peakResidentKiB() - before < 64 * 1024,
            qPrintable(QStringLiteral("peak memory grew by %1 KiB").arg(peakResidentKiB() - before)));
    }

    void refusedOrReadInLittleMemory_data()
    {
        QTest::addColumn<int>("way");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("type");
        QTest::addColumn<qint64>("padTo");
        QTest::addColumn<bool>("read");
        using testpng::chunk;

        // A text chunk whose length says 2 GiB, in a file of 54 bytes.
        const QByteArray hugeText
            = smallPng({}).left(33) + be32(0x7FFFFFFF) + QByteArray("tEXtComment\0abcde", 17);
        // 40 compressed text chunks of 7 MiB each: 287 KB of file.
        const QByteArray sevenMiB = testpng::zlib(QByteArray(7 << 20, 'a'));
        QByteArray texts;
        for (int i = 0; i < 40; ++i)
            texts += chunk("zTXt", QByteArray("k\0\0", 3) + sevenMiB);
        const QByteArray manyTexts = smallPng(texts);
        // A valid 16-bit 5792 x 5792 picture: just under the 256 MiB a
        // decoded picture of 8 bytes a pixel could have.
        const int side = 5792;
        const QByteArray deep = testpng::header(side, side, 16, testpng::Rgb)
            + chunk("IDAT", testpng::zlibOfZeros(std::uint64_t { side } * (1 + side * 6)))
            + chunk("IEND", {});
        // An MNG (a PNG animation, another format) of an 8192 x 8192 frame:
        // 121 bytes.
        const QByteArray mng = QByteArray("\x8AMNG\r\n\x1A\n", 8)
            + chunk("MHDR", be32(8192) + be32(8192) + be32(1) + be32(1) + be32(1) + be32(1) + be32(1))
            + smallPng({}).mid(8) + chunk("MEND", {});
        // The start of a progressive JPEG declaring 10000 x 10000, cut inside
        // its first scan, the rest of it zeros.
        QImage photo(64, 64, QImage::Format_RGB32);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                photo.setPixel(x, y, qRgb(x * 4, y * 4, (x * y) & 0xFF));
        QByteArray progressive = encoded(photo, "jpeg", 90, true);
        for (int i = 2; i + 9 < progressive.size(); ++i) {
            if (static_cast<unsigned char>(progressive[i]) == 0xFF
                && static_cast<unsigned char>(progressive[i + 1]) == 0xC2) {
                progressive.replace(i + 5, 4, QByteArray("\x27\x10\x27\x10", 4));
                break;
            }
        }

        const struct {
            const char* name;
            QByteArray bytes;
            const char* type;
            qint64 fileLength, dataLength; // padded to, as a file and in memory
            bool read;
        } files[] = {
            { "text chunk declaring 2 GiB", hugeText, "image/png", 0, 0, false },
            { "40 text chunks of 7 MiB", manyTexts, "image/png", 0, 0, true },
            { "16-bit 5792 x 5792", deep, "image/png", 0, 0, true },
            { "MNG said to be a PNG", mng, "image/png", 0, 0, false },
            { "progressive JPEG padded with zeros", progressive.left(progressive.indexOf("\xFF\xDA") + 20),
                "image/jpeg", qint64 { 4 } << 30, 16 << 20, false },
            // The lossless decoder's own copy of 16383 x 4096 would take 256
            // MiB: no file of 38 bytes can hold such a picture.
            { "lossless WebP of 16383 x 4096 in 38 bytes",
                testwebp::file(testwebp::tinyLossless(16383, 4096, false, 10)), "image/webp", 0, 0, false },
            // The canvas is never allocated.
            { "animated WebP, a 1 x 1 frame on a 16383 x 4096 canvas",
                testwebp::animationOfOneDot(16383, 4096), "image/webp", 0, 0, true },
            // Only what its chunks hold is read.
            { "1 x 1 lossless WebP padded with zeros", testwebp::file(testwebp::tinyLossless(1, 1, false)),
                "image/webp", qint64 { 4 } << 30, 16 << 20, true },
            // A valid 8192 x 8192 RGB picture in one strip: just under the
            // 256 MiB a decoded picture of 4 bytes a pixel could have.
            { "TIFF of 8192 x 8192 in one strip",
                testtiff::withSamples(
                    8192, 8192, 3, testpng::zlibOfZeros(std::uint64_t { 8192 } * 8192 * 3), 2),
                "image/tiff", 0, 0, true },
            // 64 bytes a pixel: its one strip would take 1 GiB.
            { "TIFF of 4096 x 4096 with 64 samples a pixel",
                testtiff::withSamples(
                    4096, 4096, 64, testpng::zlibOfZeros(std::uint64_t { 4096 } * 4096 * 64)),
                "image/tiff", 0, 0, false },
        };
        const char* ways[] = { "file", "paste", "drop" };
        for (const auto& f : files) {
            // In memory the padding is made here, before any memory is measured.
            QByteArray padded = f.bytes;
            if (f.dataLength > 0)
                padded.append(QByteArray(f.dataLength - f.bytes.size(), '\0'));
            for (int way = 0; way < 3; ++way) {
                QTest::addRow("%s, %s", f.name, ways[way])
                    << way << (way == 0 ? f.bytes : padded) << QString::fromLatin1(f.type)
                    << (way == 0 ? f.fileLength : 0) << f.read;
            }
        }
    }

    void refusedOrReadInLittleMemory()
    {
        QFETCH(int, way);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, type);
        QFETCH(qint64, padTo);
        QFETCH(bool, read);
        const long before = peakResidentKiB();
        const std::optional<tile::Picture> picture = bringIn(static_cast<Way>(way), bytes, type, padTo);
        QCOMPARE(bool(picture), read);
        QVERIFY2(peakResidentKiB() - before < 64 * 1024,
            qPrintable(QStringLiteral("peak memory grew by %1 KiB").arg(peakResidentKiB() - before)));
    }
};

QTEST_MAIN(tst_HostilePictures)
#include "tst_hostilepictures.moc"
