// SPDX-License-Identifier: GPL-3.0-or-later
// The real clipboard seam, over the platform's clipboard, and how its formats
// become the paste command's FormatCode.
#include "platform/QtClipboard.h"
#include "support/TestPictures.h"
#include "ui/PasteDecision.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTest>
#include <QtEndian>

using platform::QtClipboard;

namespace {

// Returns empty bytes if Qt has no writer for the format, and the test using them then fails at
// its image comparison.
QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// The checksum PNG chunks carry, worked out bit by bit. The inner step shifts right and applies
// the constant when the bit shifted out was 1: 0 - 1 gives a mask of all ones, 0 - 0 a mask of
// zeros.
quint32 crc32(const QByteArray& data)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : data) {
        // The cast keeps a byte of 0x80 or more from being sign-extended where char is signed,
        // which would change the upper 24 bits as well.
        crc ^= static_cast<quint8>(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A small PNG whose header declares width x height: decoding it would need
// far more memory than Qt allows.
QByteArray pngDeclaring(quint32 width, quint32 height)
{
    QByteArray png = encoded(testpictures::solid(1, 1, Qt::red), "png");
    // The signature takes 8 bytes and the length and type of the header chunk 4 each, so the width
    // is at 16 and the height at 20, both big-endian.
    qToBigEndian(width, png.data() + 16);
    qToBigEndian(height, png.data() + 20);
    // Has to follow the two writes above, since it covers them: 4 bytes of type and 13 of data
    // from offset 12, which puts the checksum at 12 + 17 = 29. With the old checksum the reader
    // could reject the file as damaged and the size would not be tested.
    qToBigEndian(crc32(png.mid(12, 17)), png.data() + 29);
    return png;
}

// The clipboard takes ownership of the data and replaces what it held, so nothing is freed here.
void offer(const QList<QPair<QString, QByteArray>>& formats)
{
    auto* data = new QMimeData;
    for (const auto& [type, bytes] : formats)
        data->setData(type, bytes);
    QGuiApplication::clipboard()->setMimeData(data);
}

} // namespace

class tst_QtClipboard : public QObject {
    Q_OBJECT
private slots:
    // Runs after each test function and each row, also after a failed one, so no test sees the
    // formats of the one before.
    void cleanup() { QGuiApplication::clipboard()->clear(); }
    void formatsAsOffered();
    void imageFromEncodedData_data();
    void imageFromEncodedData();
    void imageFromAQtProgram();
    void oversizedImageIsNull();
    void undecodableDataFallsToTheNextFormat();
    void nothingReadableIsNull();
    void readableFormatsPreferLossless();
    void formatCode_data();
    void formatCode();
};

void tst_QtClipboard::formatsAsOffered()
{
    offer({ { "text/plain", "hello" }, { "text/rtf", "{\\rtf1 hello}" } });
    QtClipboard clipboard;
    // Checked with contains rather than for equality, because a platform may list further formats
    // of its own.
    const QStringList formats = clipboard.formats();
    QVERIFY(formats.contains(QStringLiteral("text/plain")));
    QVERIFY(formats.contains(QStringLiteral("text/rtf")));
}

void tst_QtClipboard::imageFromEncodedData_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QByteArray>("format");
    QTest::newRow("png") << "image/png" << QByteArray("png");
    QTest::newRow("bmp") << "image/bmp" << QByteArray("bmp");
    // The same bytes as for "bmp" under another type name, so it is the name that is tested.
    QTest::newRow("x-bmp") << "image/x-bmp" << QByteArray("bmp");
    QTest::newRow("ppm") << "image/x-portable-pixmap" << QByteArray("ppm");
}

void tst_QtClipboard::imageFromEncodedData()
{
    QFETCH(QString, type);
    QFETCH(QByteArray, format);
    const QImage picture = testpictures::gradient(12, 7);
    offer({ { type, encoded(picture, format.constData()) } });
    QtClipboard clipboard;
    const QImage image = clipboard.image(clipboard.formats());
    QCOMPARE(image.convertToFormat(QImage::Format_RGB32), picture);
}

void tst_QtClipboard::imageFromAQtProgram()
{
    const QImage picture = testpictures::gradient(9, 5);
    auto* data = new QMimeData;
    // Stores a QImage rather than encoded bytes, as a program written with Qt does on a copy.
    data->setImageData(picture);
    QGuiApplication::clipboard()->setMimeData(data);
    QtClipboard clipboard;
    const QStringList formats = clipboard.formats();
    QCOMPARE(PasteDecision::FormatCode(formats), PasteDecision::kBitmap);
    QCOMPARE(clipboard.image(formats).convertToFormat(QImage::Format_RGB32), picture);
}

void tst_QtClipboard::oversizedImageIsNull()
{
    // 30000 x 30000 at 4 bytes a pixel is far over Qt's 128 MiB limit.
    offer({ { "image/png", pngDeclaring(30000, 30000) } });
    QtClipboard clipboard;
    const QStringList formats = clipboard.formats();
    // The format code is judged from the names alone, so the paste still counts as a bitmap. The
    // size comes to light when the image is fetched, and the answer is then a null image.
    QCOMPARE(PasteDecision::FormatCode(formats), PasteDecision::kBitmap);
    QVERIFY(clipboard.image(formats).isNull());
}

void tst_QtClipboard::undecodableDataFallsToTheNextFormat()
{
    const QImage picture = testpictures::gradient(6, 6);
    // PNG comes before BMP in the order of preference, so its failure has to be met first and must
    // not end the search.
    offer({ { "image/png", "not a png at all" }, { "image/bmp", encoded(picture, "bmp") } });
    QtClipboard clipboard;
    QCOMPARE(clipboard.image(clipboard.formats()).convertToFormat(QImage::Format_RGB32), picture);
}

void tst_QtClipboard::nothingReadableIsNull()
{
    offer({ { "text/plain", "hello" }, { "text/html", "<b>hello</b>" } });
    QtClipboard clipboard;
    QVERIFY(clipboard.image(clipboard.formats()).isNull());
    QGuiApplication::clipboard()->clear();
    QVERIFY(clipboard.formats().isEmpty());
    // No formats at all is a valid question and gives a null image, just as formats without a
    // picture do.
    QVERIFY(clipboard.image({}).isNull());
}

void tst_QtClipboard::readableFormatsPreferLossless()
{
    // JPEG is offered ahead of PNG, so the expected order cannot come from the offer. The spelling
    // of x-MS-bmp is kept, since the data is asked for under the name it was offered with.
    const QStringList offered { "TARGETS", "text/html", "image/jpeg", "image/x-MS-bmp", "image/png",
        "application/x-qt-image", "image/x-unknown-thing", "image/gif" };
    QCOMPARE(QtClipboard::readableImageFormats(offered),
        QStringList({ "image/png", "image/x-MS-bmp", "image/gif", "image/jpeg" }));
}

void tst_QtClipboard::formatCode_data()
{
    QTest::addColumn<QStringList>("formats");
    QTest::addColumn<int>("code");
    const QStringList pseudo { "TARGETS", "MULTIPLE", "TIMESTAMP", "SAVE_TARGETS" };
    // The code is a set of bits: 1 for text, 2 and 4 for the two bitmaps, 8 for rich text. BMP
    // sets both bitmap bits and gives 6. In the last row PNG's 2 is already part of BMP's 6, so 1
    // | 2 | 6 | 8 is 15, where a sum would give 17.
    QTest::newRow("pseudo-targets are no formats") << pseudo << 0;
    QTest::newRow("text") << QStringList { "text/plain" } << 1;
    QTest::newRow("text with a charset") << QStringList { "text/plain;charset=utf-8" } << 1;
    QTest::newRow("X11 text target") << QStringList { "UTF8_STRING" } << 1;
    QTest::newRow("html is not text") << QStringList { "text/html" } << 0;
    QTest::newRow("png") << QStringList { "image/png" } << 2;
    QTest::newRow("jpeg") << QStringList { "image/jpeg" } << 2;
    QTest::newRow("bmp is both bitmaps") << QStringList { "image/bmp" } << 6;
    QTest::newRow("ms-bmp, any case") << QStringList { "image/x-MS-bmp" } << 6;
    QTest::newRow("rtf") << QStringList { "text/rtf" } << 8;
    QTest::newRow("richtext") << QStringList { "text/richtext" } << 8;
    QTest::newRow("everything") << QStringList { "text/plain", "image/png", "image/bmp", "text/rtf" } << 15;
}

void tst_QtClipboard::formatCode()
{
    QFETCH(QStringList, formats);
    QFETCH(int, code);
    QCOMPARE(PasteDecision::FormatCode(formats), code);
}

QTEST_MAIN(tst_QtClipboard)
#include "tst_qtclipboard.moc"
