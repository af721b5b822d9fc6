// SPDX-License-Identifier: GPL-3.0-or-later
// How the clipboard's formats become the paste command's FormatCode.
#include "platform/QtClipboard.h"
#include "support/TestPictures.h"
#include "support/TestPng.h"
#include "ui/PasteDecision.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTest>

using platform::QtClipboard;

// Checks the number the paste command derives from a list of format names, in two data-driven
// tests. One puts a real picture on the application's clipboard, reads the names back through
// QtClipboard and expects the plain bitmap code, however large the picture says it is. The other
// hands lists straight to FormatCode, so it covers the mapping without a clipboard.
class tst_PasteDecision : public QObject {
    Q_OBJECT
private slots:
    // Runs after every data row: the clipboard belongs to the whole process, so one row's picture
    // would otherwise still be there for the next.
    void cleanup() { QGuiApplication::clipboard()->clear(); }
    void pictureOnTheClipboardIsABitmap_data();
    void pictureOnTheClipboardIsABitmap();
    void formatCode_data();
    void formatCode();
};

void tst_PasteDecision::pictureOnTheClipboardIsABitmap_data()
{
    // Sides of 0 for an image a Qt program puts there, otherwise those a PNG
    // declares whose rows alone pass the 256 MiB memory limit.
    QTest::addColumn<quint32>("width");
    QTest::addColumn<quint32>("height");
    QTest::newRow("a Qt program's image") << 0u << 0u;
    QTest::newRow("PNG one row too wide") << 20000000u << 1u;
    // The product is about 2^62, far beyond 32 bits.
    QTest::newRow("PNG of the largest sides, whose product overflows") << 0x7FFFFFFFu << 0x7FFFFFFFu;
}

void tst_PasteDecision::pictureOnTheClipboardIsABitmap()
{
    QFETCH(quint32, width);
    QFETCH(quint32, height);
    auto* data = new QMimeData;
    // A width of 0 marks the row for the Qt image. The others get a header and an end chunk
    // without pixel data, so the huge sides cost only a few bytes.
    if (width == 0)
        data->setImageData(testpictures::gradient(9, 5));
    else
        data->setData(QStringLiteral("image/png"),
            testpng::header(width, height, 8, testpng::Rgb) + testpng::chunk("IEND", {}));
    // The clipboard takes ownership of `data`, so it is not deleted here.
    QGuiApplication::clipboard()->setMimeData(data);
    QtClipboard clipboard;
    QCOMPARE(PasteDecision::FormatCode(clipboard.formats()), PasteDecision::kBitmap);
}

void tst_PasteDecision::formatCode_data()
{
    QTest::addColumn<QStringList>("formats");
    QTest::addColumn<int>("code");
    const QStringList pseudo { "TARGETS", "MULTIPLE", "TIMESTAMP", "SAVE_TARGETS" };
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
    // The codes combine as bits, not as a sum: 1 | 2 | 6 | 8 is 15, since the PNG's 2 is already
    // within the BMP's 6.
    QTest::newRow("everything") << QStringList { "text/plain", "image/png", "image/bmp", "text/rtf" } << 15;
}

void tst_PasteDecision::formatCode()
{
    QFETCH(QStringList, formats);
    QFETCH(int, code);
    QCOMPARE(PasteDecision::FormatCode(formats), code);
}

QTEST_MAIN(tst_PasteDecision)
#include "tst_pastedecision.moc"
