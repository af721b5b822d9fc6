// SPDX-License-Identifier: GPL-3.0-or-later
// The Win32 clipboard as the paste command reads it: what another program
// put there (a raw CF_DIB, text, rich text) is classified into the paste
// decision's format code, a DIB is decoded pixel for pixel and one cut short
// is refused, files copied in Explorer (CF_HDROP) come as a file URL list,
// every read is bounded in size, and an owner that never renders what it
// offers is left at the paste's deadline.
#include "picture/PictureTypes.h"
#include "platform/QtClipboard.h"
#include "platform/WindowsApi.h"
#include "platform/windows/Win32ClipboardReader.h"
#include "support/TestPictures.h"
#include "ui/FileUrls.h"
#include "ui/PasteDecision.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QTest>

#include <shlobj.h>

#include <cstring>
#include <thread>

using platform::QtClipboard;
using platform::Win32ClipboardReader;
using testpictures::pasted;

// One clipboard format and its bytes.
struct Format {
    UINT id;
    QByteArray data;
};
Q_DECLARE_METATYPE(Format)

namespace {

// Puts `formats` on the clipboard the way a plain Win32 program does.
bool putOnClipboard(const QList<Format>& formats)
{
    if (!::OpenClipboard(nullptr))
        return false;
    bool ok = ::EmptyClipboard();
    for (const Format& format : formats) {
        HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, static_cast<SIZE_T>(format.data.size()));
        void* bytes = memory ? ::GlobalLock(memory) : nullptr;
        if (!bytes) {
            ok = false;
            continue;
        }
        std::memcpy(bytes, format.data.constData(), static_cast<size_t>(format.data.size()));
        ::GlobalUnlock(memory);
        ok = ::SetClipboardData(format.id, memory) && ok;
    }
    return ::CloseClipboard() && ok;
}

// A bottom-up DIB of `image`: BITMAPINFOHEADER, then rows padded to 4 bytes.
QByteArray dibOf(const QImage& image, int bitsPerPixel)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    const int bytesPerPixel = bitsPerPixel / 8;
    const int stride = (rgb.width() * bytesPerPixel + 3) & ~3;
    BITMAPINFOHEADER header {};
    header.biSize = sizeof header;
    header.biWidth = rgb.width();
    header.biHeight = rgb.height();
    header.biPlanes = 1;
    header.biBitCount = static_cast<WORD>(bitsPerPixel);
    header.biCompression = BI_RGB;
    header.biSizeImage = static_cast<DWORD>(stride * rgb.height());
    QByteArray dib(reinterpret_cast<const char*>(&header), sizeof header);
    for (int y = rgb.height() - 1; y >= 0; --y) {
        QByteArray row(stride, '\0');
        for (int x = 0; x < rgb.width(); ++x) {
            const QRgb pixel = rgb.pixel(x, y);
            row[x * bytesPerPixel] = static_cast<char>(qBlue(pixel));
            row[x * bytesPerPixel + 1] = static_cast<char>(qGreen(pixel));
            row[x * bytesPerPixel + 2] = static_cast<char>(qRed(pixel));
        }
        dib += row;
    }
    return dib;
}

QImage sample()
{
    QImage image(7, 5, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * 36, y * 60, 255 - x * 20));
    return image;
}

// A CF_HDROP as Explorer puts it: DROPFILES, then the wide names, each
// ending in a NUL, and one more NUL.
QByteArray dropOf(const QStringList& paths)
{
    DROPFILES header {};
    header.pFiles = sizeof header;
    header.fWide = TRUE;
    QByteArray drop(reinterpret_cast<const char*>(&header), sizeof header);
    for (const QString& path : paths + QStringList { QString() }) {
        const std::wstring name = path.toStdWString();
        drop.append(reinterpret_cast<const char*>(name.c_str()),
            static_cast<qsizetype>((name.size() + 1) * sizeof(wchar_t)));
    }
    return drop;
}

QByteArray text(const char* ascii)
{
    return QByteArray(ascii) + '\0';
}

// A program that offers a DIB it renders on demand, and then hangs: its
// window's thread waits for `release` and answers no message until then.
class HungOwner {
public:
    HungOwner()
    {
        m_release = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        m_ready = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        m_thread = std::thread([this] {
            HWND window = ::CreateWindowExW(0, L"STATIC", L"owner", 0, 0, 0, 1, 1, HWND_MESSAGE, nullptr,
                ::GetModuleHandleW(nullptr), nullptr);
            if (window && ::OpenClipboard(window)) {
                ::EmptyClipboard();
                ::SetClipboardData(CF_DIB, nullptr); // rendered when asked for
                ::CloseClipboard();
            }
            m_owned = ::GetClipboardOwner() == window && ::IsClipboardFormatAvailable(CF_DIB);
            ::SetEvent(m_ready);
            ::WaitForSingleObject(m_release, INFINITE);
            // What the system asked for meanwhile is answered with nothing.
            MSG message;
            while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
                ::DispatchMessageW(&message);
            if (window)
                ::DestroyWindow(window);
        });
        ::WaitForSingleObject(m_ready, INFINITE);
    }
    ~HungOwner()
    {
        ::SetEvent(m_release);
        m_thread.join();
        ::CloseHandle(m_release);
        ::CloseHandle(m_ready);
    }
    bool owns() const { return m_owned; }

private:
    HANDLE m_release;
    HANDLE m_ready;
    bool m_owned = false;
    std::thread m_thread;
};

} // namespace

class tst_Win32Clipboard : public QObject {
    Q_OBJECT
private slots:
    void formatCode_data();
    void formatCode();
    void dibIsDecoded_data();
    void dibIsDecoded();
    void dibIsReadUpToThePixelLimit();
    void dibCutShortIsRefused_data();
    void dibCutShortIsRefused();
    void readsStopAtTheirBound();
    void anOwnerThatNeverRendersIsLeftAtTheDeadline();
    void copiedFilesAreFileUrls();
    void copiedFilesPastTheLimitGiveNothing();
};

void tst_Win32Clipboard::formatCode_data()
{
    const UINT rtf = ::RegisterClipboardFormatW(L"Rich Text Format");
    const QByteArray dib = dibOf(sample(), 24);
    QTest::addColumn<QList<Format>>("formats");
    QTest::addColumn<int>("code");
    QTest::newRow("empty") << QList<Format> {} << 0;
    QTest::newRow("CF_TEXT") << QList<Format> { { CF_TEXT, text("abc") } } << 1;
    QTest::newRow("CF_UNICODETEXT") << QList<Format> {
        { CF_UNICODETEXT, QByteArray(reinterpret_cast<const char*>(L"テキスト"), 10) }
    } << 1;
    // The system offers a DIB as a bitmap too.
    QTest::newRow("CF_DIB") << QList<Format> { { CF_DIB, dib } } << 6;
    QTest::newRow("text and CF_DIB") << QList<Format> { { CF_TEXT, text("abc") }, { CF_DIB, dib } } << 7;
    QTest::newRow("rich text") << QList<Format> { { rtf, text("{\\rtf1 a}") } } << 8;
    QTest::newRow("rich text and text")
        << QList<Format> { { rtf, text("{\\rtf1 a}") }, { CF_TEXT, text("a") } } << 9;
    QTest::newRow("rich text and CF_DIB")
        << QList<Format> { { rtf, text("{\\rtf1 a}") }, { CF_DIB, dib } } << 14;
}

void tst_Win32Clipboard::formatCode()
{
    QFETCH(QList<Format>, formats);
    QFETCH(int, code);
    QVERIFY(putOnClipboard(formats));
    QtClipboard clipboard(std::make_unique<Win32ClipboardReader>());
    QCOMPARE(PasteDecision::FormatCode(clipboard.formats()), code);
}

void tst_Win32Clipboard::dibIsDecoded_data()
{
    QTest::addColumn<int>("bitsPerPixel");
    QTest::newRow("24 bits") << 24;
    QTest::newRow("32 bits") << 32;
}

void tst_Win32Clipboard::dibIsDecoded()
{
    QFETCH(int, bitsPerPixel);
    QVERIFY(putOnClipboard({ { CF_DIB, dibOf(sample(), bitsPerPixel) } }));
    QtClipboard clipboard(std::make_unique<Win32ClipboardReader>());
    const QImage image = pasted(clipboard, clipboard.formats());
    QCOMPARE(image.size(), sample().size());
    QCOMPARE(image.convertToFormat(QImage::Format_RGB32), sample());
}

void tst_Win32Clipboard::dibIsReadUpToThePixelLimit()
{
    // 9 MB at one bit a pixel, 288,000,000 bytes in colour: past the pixel
    // limit that a picture file has, judged before anything is decoded.
    QVERIFY(putOnClipboard({ { CF_DIB, testpictures::monochromeBmp(9000, 8000).mid(14) } }));
    QtClipboard clipboard(std::make_unique<Win32ClipboardReader>());
    const QStringList formats = clipboard.formats();
    QCOMPARE(PasteDecision::FormatCode(formats), 6);
    QVERIFY(pasted(clipboard, formats).isNull());
    // Within it (144,000,000 bytes, more than Qt's reader takes by
    // default), the same kind of bitmap is read.
    QVERIFY(putOnClipboard({ { CF_DIB, testpictures::monochromeBmp(6000, 6000).mid(14) } }));
    QCOMPARE(pasted(clipboard, clipboard.formats()).size(), QSize(6000, 6000));
}

void tst_Win32Clipboard::dibCutShortIsRefused_data()
{
    QTest::addColumn<QByteArray>("dib");
    const QByteArray whole = dibOf(sample(), 24);
    const int stride = (7 * 3 + 3) & ~3;
    QTest::newRow("3 of its 5 rows") << whole.left(40 + 3 * stride);
    QByteArray small = whole;
    small[20] = 10; // biSizeImage
    small[21] = small[22] = small[23] = 0;
    QTest::newRow("a biSizeImage of 10") << small.left(40 + 10);
}

void tst_Win32Clipboard::dibCutShortIsRefused()
{
    QFETCH(QByteArray, dib);
    QVERIFY(putOnClipboard({ { CF_DIB, dib } }));
    QtClipboard clipboard(std::make_unique<Win32ClipboardReader>());
    for (int paste = 0; paste < 3; ++paste) {
        QVERIFY(pasted(clipboard, clipboard.formats()).isNull());
        QVERIFY(!clipboard.ownerDidNotAnswer());
    }
}

void tst_Win32Clipboard::readsStopAtTheirBound()
{
    const QByteArray dib = dibOf(sample(), 32);
    QVERIFY(putOnClipboard({ { CF_DIB, dib } }));
    Win32ClipboardReader reader;
    const std::optional<QByteArray> bytes
        = reader.data(QStringLiteral("image/bmp"), dib.size(), QDeadlineTimer(30000));
    QVERIFY(bytes);
    QCOMPARE(*bytes, dib);
    // One byte less is refused before anything is copied; the owner answered.
    QVERIFY(!reader.data(QStringLiteral("image/bmp"), dib.size() - 1, QDeadlineTimer(30000)));
    QVERIFY(reader.ownerAnswered());
    // The paste's bound: a picture as sent of at most 193 MiB.
    QCOMPARE(picture::maxEncodedPictureBytes(), (qint64 { 193 } << 20));
}

void tst_Win32Clipboard::anOwnerThatNeverRendersIsLeftAtTheDeadline()
{
    HungOwner owner;
    QVERIFY(owner.owns());
    QtClipboard clipboard(std::make_unique<Win32ClipboardReader>(), 500);
    const QStringList formats = clipboard.formats();
    QCOMPARE(PasteDecision::FormatCode(formats), 6);
    QElapsedTimer waited;
    waited.start();
    QVERIFY(pasted(clipboard, formats).isNull());
    QVERIFY(clipboard.ownerDidNotAnswer());
    // Left at the paste's half second, not after the system's half minute.
    QVERIFY2(waited.elapsed() < 10000, qPrintable(QString::number(waited.elapsed())));
    // A second paste meanwhile is left at its deadline as well.
    QVERIFY(pasted(clipboard, clipboard.formats()).isNull());
    QVERIFY(clipboard.ownerDidNotAnswer());
}

void tst_Win32Clipboard::copiedFilesAreFileUrls()
{
    const QString photo = QStringLiteral("C:\\写真\\a b.png");
    QVERIFY(putOnClipboard({ { CF_HDROP, dropOf({ photo }) } }));
    QtClipboard clipboard(std::make_unique<Win32ClipboardReader>());
    const QStringList formats = clipboard.formats();
    QVERIFY(formats.contains(QStringLiteral("text/uri-list")));
    // Not text, not a bitmap: the paste takes the file.
    QCOMPARE(PasteDecision::FormatCode(formats), 0);
    const QList<QUrl> urls = fileurls::fromUriList(clipboard.data(QStringLiteral("text/uri-list")));
    QCOMPARE(urls.size(), 1);
    QCOMPARE(fileurls::localFile(urls.first()), photo);
    QCOMPARE(clipboard.data(QStringLiteral("text/plain")), QByteArray());
}

void tst_Win32Clipboard::copiedFilesPastTheLimitGiveNothing()
{
    QStringList paths;
    for (int i = 0; i * 250 <= QtClipboard::kMaxDataBytes; ++i)
        paths << QStringLiteral("C:\\%1\\%2.png").arg(i).arg(QString(240, QLatin1Char('n')));
    QVERIFY(putOnClipboard({ { CF_HDROP, dropOf(paths) } }));
    QtClipboard clipboard(std::make_unique<Win32ClipboardReader>());
    QVERIFY(clipboard.formats().contains(QStringLiteral("text/uri-list")));
    QCOMPARE(clipboard.data(QStringLiteral("text/uri-list")), QByteArray());
}

QTEST_MAIN(tst_Win32Clipboard)
#include "tst_win32clipboard.moc"
