// SPDX-License-Identifier: GPL-3.0-or-later
// The real clipboard seam, over the platform's clipboard.
#include "picture/PictureTypes.h"
#include "platform/QtClipboard.h"
#include "support/TestPictures.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHash>
#include <QMimeData>
#include <QTest>
#include <QThread>
#include <QtEndian>

#include <atomic>
#include <optional>
#include <thread>

using platform::QtClipboard;
using testpictures::pasted;

namespace {

// The CRC-32 that PNG chunks carry, worked out bit by bit: it starts with all bits set, takes the
// lowest bit first and is inverted at the end. It is slow but needs no table, and it only sees 17
// bytes here.
quint32 crc32(const QByteArray& data)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : data) {
        // char may be signed. Without the cast a byte of 0x80 or more would be sign-extended and
        // flip the upper 24 bits too.
        crc ^= static_cast<quint8>(c);
        // For each bit, 0u - (crc & 1u) is all ones when the lowest bit is set and 0 otherwise, so
        // the polynomial is mixed in without a branch.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A small PNG whose header declares width x height: decoding it would need
// far more memory than Qt allows.
QByteArray pngDeclaring(quint32 width, quint32 height)
{
    QByteArray png = testpictures::encoded(testpictures::solid(1, 1, Qt::red), "png");
    // A PNG begins with 8 signature bytes, then the header chunk's length at 8 and its type at 12.
    // That puts the width at 16 and the height at 20, both big-endian.
    qToBigEndian(width, png.data() + 16);
    qToBigEndian(height, png.data() + 20);
    // The checksum covers the chunk's type and its 13 data bytes, 17 from offset 12, and is stored
    // right after them at 29. It has to be computed after both sides are written; with a stale one
    // the decoder could reject the picture as damaged before its size matters.
    qToBigEndian(crc32(png.mid(12, 17)), png.data() + 29);
    return png;
}

void offer(const QList<QPair<QString, QByteArray>>& formats)
{
    auto* data = new QMimeData;
    for (const auto& [type, bytes] : formats)
        data->setData(type, bytes);
    // The clipboard takes ownership of the data and drops what it held before, so nothing is
    // deleted here.
    QGuiApplication::clipboard()->setMimeData(data);
}

// A system reader with chosen formats and bytes; a format without bytes is
// one the owner does not send. It notes what it was asked, and how much time
// and room each question was given.
class FakeReader : public platform::ClipboardReader {
public:
    QStringList offered;
    QHash<QString, QByteArray> sent;
    // The list does arrive, but only when its deadline has run out; the owner still counts as
    // having answered.
    bool listTakesAllTime = false;
    QString takesAllTime; // a format the owner never finishes sending
    QStringList asked;
    // Stays -1 until data() is called, so a comparison with a real limit also shows that a
    // question was asked.
    qint64 askedMaxBytes = -1;
    // Whether time had run out when the latest data() call ended. It is also true when the call
    // was given a deadline already past.
    bool deadlinePassed = false;
    QString neverAnswered; // a format the owner gives no sign for, as a hung program
    bool listNeverAnswered = false;
    // Set by each call of formats() or data(), so ownerAnswered() speaks of the latest question
    // only.
    bool answered = true;

    // Kept so that a test can wait until the list's time has really run out instead of sleeping
    // for a guessed span.
    QDeadlineTimer listDeadline; // the time the list was given

    QStringList formats(QDeadlineTimer deadline) override
    {
        listDeadline = deadline;
        // Waits in short steps with the event loop running, and ends with the deadline, so a
        // silent owner costs no more than the time it was given.
        while ((listTakesAllTime || listNeverAnswered) && !deadline.hasExpired())
            QTest::qWait(10);
        answered = !listNeverAnswered;
        return listNeverAnswered ? QStringList() : offered;
    }
    std::optional<QByteArray> data(const QString& format, qint64 maxBytes, QDeadlineTimer deadline) override
    {
        // Noted before any waiting or refusal, so `asked` also holds the questions that got no
        // data.
        asked.append(format);
        askedMaxBytes = maxBytes;
        while ((format == takesAllTime || format == neverAnswered) && !deadline.hasExpired())
            QTest::qWait(10);
        deadlinePassed = deadline.hasExpired();
        // A format sent without end still counts as answered, because the owner gave a sign of
        // life. Only the format in neverAnswered counts as silence.
        answered = format != neverAnswered;
        // Running out of time and not sending the format look the same in the return value;
        // ownerAnswered() and deadlinePassed tell them apart.
        if (deadlinePassed || !sent.contains(format))
            return std::nullopt;
        return sent.value(format);
    }
    bool ownerAnswered() const override { return answered; }
};

} // namespace

// The tests come in two kinds. Some put data on Qt's own clipboard with offer() or setMimeData()
// and read it back through QtClipboard. The others hand QtClipboard a FakeReader, which decides
// what the owner sends and how long it takes, and then look at what it was asked. In both the
// usual order is formats() first, then data() or a picture chosen from that list.
class tst_QtClipboard : public QObject {
    Q_OBJECT
private slots:
    // QTest calls this after every test and every table row, so no offer is left over for the next
    // one.
    void cleanup() { QGuiApplication::clipboard()->clear(); }
    void formatsAsOffered();
    void imageFromEncodedData_data();
    void imageFromEncodedData();
    void imageFromAQtProgram();
    void oversizedImageIsNull_data();
    void oversizedImageIsNull();
    void imageThroughTheReader_data();
    void imageThroughTheReader();
    void listAndPictureShareTheOwnersTime();
    void anOwnerThatNeverAnswersIsToldApart_data();
    void anOwnerThatNeverAnswersIsToldApart();
    void dataThroughTheReader_data();
    void dataThroughTheReader();
    void dataAndPictureShareTheOwnersTime();
    void dataFromQtIsBounded_data();
    void dataFromQtIsBounded();
    void undecodableDataFallsToTheNextFormat();
    void askedFromAReadThread();
    void nothingReadableIsNull();
    void readableFormatsPreferLossless();
};

void tst_QtClipboard::formatsAsOffered()
{
    offer({ { "text/plain", "hello" }, { "text/rtf", "{\\rtf1 hello}" } });
    QtClipboard clipboard;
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
    // The same BMP bytes under another type name: the type offered need not match the name of Qt's
    // format.
    QTest::newRow("x-bmp") << "image/x-bmp" << QByteArray("bmp");
    QTest::newRow("ppm") << "image/x-portable-pixmap" << QByteArray("ppm");
}

void tst_QtClipboard::imageFromEncodedData()
{
    QFETCH(QString, type);
    QFETCH(QByteArray, format);
    const QImage picture = testpictures::gradient(12, 7);
    offer({ { type, testpictures::encoded(picture, format.constData()) } });
    QtClipboard clipboard;
    const QImage image = pasted(clipboard, clipboard.formats());
    // Decoders return different pixel formats, and QImage's comparison takes the format into
    // account, so the picture is converted before comparing.
    QCOMPARE(image.convertToFormat(QImage::Format_RGB32), picture);
}

void tst_QtClipboard::imageFromAQtProgram()
{
    const QImage picture = testpictures::gradient(9, 5);
    auto* data = new QMimeData;
    // Sets the image itself and no encoded bytes, as a Qt program does when it copies a picture.
    data->setImageData(picture);
    QGuiApplication::clipboard()->setMimeData(data);
    QtClipboard clipboard;
    const QStringList formats = clipboard.formats();
    QCOMPARE(pasted(clipboard, formats).convertToFormat(QImage::Format_RGB32), picture);
}

void tst_QtClipboard::oversizedImageIsNull_data()
{
    // Sides whose rows alone pass the 256 MiB memory limit.
    QTest::addColumn<quint32>("width");
    QTest::addColumn<quint32>("height");
    QTest::newRow("one row too wide") << 20000000u << 1u;
    // 2147483647 squared is far beyond 32 bits, so a size worked out in int would wrap and could
    // look small.
    QTest::newRow("largest sides, whose product overflows") << 0x7FFFFFFFu << 0x7FFFFFFFu;
}

void tst_QtClipboard::oversizedImageIsNull()
{
    QFETCH(quint32, width);
    QFETCH(quint32, height);
    offer({ { "image/png", pngDeclaring(width, height) } });
    QtClipboard clipboard;
    const QStringList formats = clipboard.formats();
    QVERIFY(pasted(clipboard, formats).isNull());
}

void tst_QtClipboard::imageThroughTheReader_data()
{
    QTest::addColumn<QStringList>("offered");
    QTest::addColumn<QStringList>("sent"); // type, then bytes: "png", "bmp" or anything else
    QTest::addColumn<QStringList>("asked");
    QTest::addColumn<bool>("taken");
    // The formats that are no pictures are passed over without being asked for.
    QTest::newRow("png") << QStringList { "TARGETS", "UTF8_STRING", "image/png" }
                         << QStringList { "image/png", "png" } << QStringList { "image/png" } << true;
    // PNG is asked for first and not sent. The paste stops there, although BMP was offered and
    // would have come.
    QTest::newRow("a format not sent ends it")
        << QStringList { "image/png", "image/bmp" } << QStringList { "image/bmp", "bmp" }
        << QStringList { "image/png" } << false;
    // BMP is offered first but PNG is asked first: the order comes from the program's preference,
    // not the owner's. Bytes that arrive but do not decode lead on to the next format, unlike
    // bytes that never arrive.
    QTest::newRow("undecodable falls to the next")
        << QStringList { "image/bmp", "image/png" } << QStringList { "image/png", "junk", "image/bmp", "bmp" }
        << QStringList { "image/png", "image/bmp" } << true;
    QTest::newRow("a Qt program's image")
        << QStringList { "application/x-qt-image" } << QStringList { "application/x-qt-image", "png" }
        << QStringList { "application/x-qt-image" } << true;
    QTest::newRow("declared over the memory limit")
        << QStringList { "image/png" } << QStringList { "image/png", "too wide" }
        << QStringList { "image/png" } << false;
}

void tst_QtClipboard::imageThroughTheReader()
{
    QFETCH(QStringList, offered);
    QFETCH(QStringList, sent);
    QFETCH(QStringList, asked);
    QFETCH(bool, taken);
    const QImage picture = testpictures::gradient(10, 4);
    auto owned = std::make_unique<FakeReader>();
    // Ownership moves into the clipboard below. The reference stays good while that clipboard
    // lives, which is to the end of the test.
    FakeReader& reader = *owned;
    reader.offered = offered;
    // Walks the list in pairs: the type at i and the kind of bytes at i + 1. A kind that is not
    // one of the three names, such as "junk", is sent as its own letters.
    for (qsizetype i = 0; i + 1 < sent.size(); i += 2) {
        const QString& kind = sent[i + 1];
        reader.sent[sent[i]] = kind == "png" ? testpictures::encoded(picture, "png")
            : kind == "bmp"                  ? testpictures::encoded(picture, "bmp")
            : kind == "too wide"             ? pngDeclaring(20000000, 1)
                                             : kind.toLatin1();
    }
    QtClipboard clipboard(std::move(owned));
    const QImage image = pasted(clipboard, clipboard.formats());
    // Compares the whole list, so a needless extra question fails the test just as a missing one
    // does.
    QCOMPARE(reader.asked, asked);
    // The limit on a picture's bytes must reach the reader, which then need not take in more than
    // the program would accept.
    QCOMPARE(reader.askedMaxBytes, picture::maxEncodedPictureBytes());
    if (taken)
        QCOMPARE(image.convertToFormat(QImage::Format_RGB32), picture);
    else
        QVERIFY(image.isNull());
}

void tst_QtClipboard::listAndPictureShareTheOwnersTime()
{
    const QByteArray png = testpictures::encoded(testpictures::gradient(3, 3), "png");
    // Time between the list and the picture (a message box up) is the user's.
    {
        auto owned = std::make_unique<FakeReader>();
        FakeReader& reader = *owned;
        reader.offered = { "image/png" };
        reader.sent["image/png"] = png;
        // The second argument is the time the owner has for the whole paste, kept short so that
        // the tests which use it up end soon.
        QtClipboard clipboard(std::move(owned), 200);
        const QStringList formats = clipboard.formats();
        // The user takes longer than the whole of the owner's time.
        QTRY_VERIFY_WITH_TIMEOUT(reader.listDeadline.hasExpired(), 60000);
        // The list's deadline has passed, yet the picture still arrives: time between the two
        // calls is not charged to the owner.
        QVERIFY(!pasted(clipboard, formats).isNull());
        QVERIFY(!reader.deadlinePassed);
    }
    // A list that took all the owner's time leaves none for the picture.
    {
        auto owned = std::make_unique<FakeReader>();
        FakeReader& reader = *owned;
        reader.offered = { "image/png" };
        reader.sent["image/png"] = png;
        // formats() now returns only at its deadline, so the whole allowance is spent before the
        // picture is asked for.
        reader.listTakesAllTime = true;
        QtClipboard clipboard(std::move(owned), 200);
        QVERIFY(pasted(clipboard, clipboard.formats()).isNull());
        QVERIFY(reader.deadlinePassed);
    }
}

void tst_QtClipboard::anOwnerThatNeverAnswersIsToldApart_data()
{
    QTest::addColumn<QString>("owner");
    QTest::addColumn<bool>("pasted");
    QTest::addColumn<bool>("silent");
    // "sends without end" and "never answers" both give no picture after the same wait. Only the
    // `silent` column separates them, and that is what this test is for.
    QTest::newRow("sends the picture") << "sends" << true << false;
    QTest::newRow("refuses") << "refuses" << false << false;
    QTest::newRow("sends without end") << "endless" << false << false;
    QTest::newRow("never answers") << "silent" << false << true;
    QTest::newRow("never gives its list") << "silent list" << false << true;
}

void tst_QtClipboard::anOwnerThatNeverAnswersIsToldApart()
{
    QFETCH(QString, owner);
    // This local hides the helper function pasted() inside this test, which is why picture() is
    // called directly further down.
    QFETCH(bool, pasted);
    QFETCH(bool, silent);
    auto owned = std::make_unique<FakeReader>();
    FakeReader& reader = *owned;
    reader.offered = { "image/png" };
    if (owner != "refuses")
        reader.sent["image/png"] = testpictures::encoded(testpictures::gradient(3, 3), "png");
    if (owner == "endless")
        reader.takesAllTime = "image/png";
    if (owner == "silent")
        reader.neverAnswered = "image/png";
    reader.listNeverAnswered = owner == "silent list";
    QtClipboard clipboard(std::move(owned), 200);
    const QStringList formats = clipboard.formats();
    QCOMPARE(formats.isEmpty(), owner == "silent list");
    // An owner that gave no list leaves nothing to ask for, so the row ends with the answer for
    // the list alone.
    if (formats.isEmpty()) {
        QCOMPARE(clipboard.ownerDidNotAnswer(), silent);
        return;
    }
    // The list did arrive, so nothing is held against the owner yet; the check after picture()
    // then reflects that question.
    QVERIFY(!clipboard.ownerDidNotAnswer());
    QCOMPARE(clipboard.picture(formats, {}).has_value(), pasted);
    QCOMPARE(clipboard.ownerDidNotAnswer(), silent);
}

void tst_QtClipboard::dataThroughTheReader_data()
{
    QTest::addColumn<bool>("listTakesAllTime");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("a file manager's list") << false << QByteArray("file:///home/a/b.bmp\r\n");
    // The list still comes back complete, only late. The data asked for afterwards finds no time
    // left and is empty.
    QTest::newRow("the list took all the paste's time") << true << QByteArray();
}

void tst_QtClipboard::dataThroughTheReader()
{
    QFETCH(bool, listTakesAllTime);
    QFETCH(QByteArray, expected);
    auto owned = std::make_unique<FakeReader>();
    FakeReader& reader = *owned;
    reader.offered = { "text/uri-list" };
    reader.sent["text/uri-list"] = "file:///home/a/b.bmp\r\n";
    reader.listTakesAllTime = listTakesAllTime;
    QtClipboard clipboard(std::move(owned), 200);
    QVERIFY(clipboard.formats().contains("text/uri-list"));
    QCOMPARE(clipboard.data("text/uri-list"), expected);
    // The reader is asked even when no time is left; it is the expired deadline it receives that
    // ends the call at once.
    QCOMPARE(reader.asked, QStringList { "text/uri-list" });
    // Plain data has a limit of its own, separate from the one for encoded pictures.
    QCOMPARE(reader.askedMaxBytes, QtClipboard::kMaxDataBytes);
    QCOMPARE(reader.deadlinePassed, listTakesAllTime);
}

void tst_QtClipboard::dataAndPictureShareTheOwnersTime()
{
    // An owner that never sends its list leaves no time for the picture: the
    // paste ends within the one owner's time.
    auto owned = std::make_unique<FakeReader>();
    FakeReader& reader = *owned;
    reader.offered = { "text/uri-list", "image/png" };
    reader.sent["text/uri-list"] = "file:///home/a/b.bmp\r\n";
    reader.sent["image/png"] = testpictures::encoded(testpictures::gradient(3, 3), "png");
    // The URI list uses up the owner's whole time. The picture is still asked for, but with a
    // deadline already past, so the wait is not repeated for each format.
    reader.takesAllTime = "text/uri-list";
    QtClipboard clipboard(std::move(owned), 200);
    const QStringList formats = clipboard.formats();
    QVERIFY(clipboard.data("text/uri-list").isEmpty());
    QVERIFY(pasted(clipboard, formats).isNull());
    QCOMPARE(reader.asked, QStringList({ "text/uri-list", "image/png" }));
    QVERIFY(reader.deadlinePassed);
}

void tst_QtClipboard::dataFromQtIsBounded_data()
{
    QTest::addColumn<qsizetype>("size");
    QTest::addColumn<bool>("taken");
    // The limit itself is still taken and one byte more is not.
    QTest::newRow("the most it takes") << qsizetype(QtClipboard::kMaxDataBytes) << true;
    QTest::newRow("more than a list needs") << qsizetype(QtClipboard::kMaxDataBytes + 1) << false;
}

void tst_QtClipboard::dataFromQtIsBounded()
{
    QFETCH(qsizetype, size);
    QFETCH(bool, taken);
    const QByteArray list(size, 'a');
    // (Qt keeps text/uri-list as URLs: a format it keeps as bytes.)
    const QString type = QStringLiteral("x-special/gnome-copied-files");
    offer({ { type, list } });
    // With no reader given, what is read is what offer() put on Qt's clipboard.
    QtClipboard clipboard(nullptr);
    QVERIFY(clipboard.formats().contains(type));
    // Data over the limit comes back empty rather than cut short, since part of a list could end
    // in the middle of a path.
    QCOMPARE(clipboard.data(type), taken ? list : QByteArray());
}

void tst_QtClipboard::undecodableDataFallsToTheNextFormat()
{
    const QImage picture = testpictures::gradient(6, 6);
    // Both formats are offered with bytes, but those of the preferred PNG do not decode, so the
    // picture has to come from the BMP.
    offer({ { "image/png", "not a png at all" }, { "image/bmp", testpictures::encoded(picture, "bmp") } });
    QtClipboard clipboard;
    QCOMPARE(pasted(clipboard, clipboard.formats()).convertToFormat(QImage::Format_RGB32), picture);
}

void tst_QtClipboard::askedFromAReadThread()
{
    // A paste asks from a thread of its own while this one runs its event
    // loop; QClipboard, and the data it holds, are asked on this one.
    class ThreadNotingData : public QMimeData {
    public:
        // Mutable because both overrides are const. They note the calling thread and leave the
        // work to QMimeData.
        mutable QList<QThread*> askedOn;
        QStringList formats() const override
        {
            askedOn.append(QThread::currentThread());
            return QMimeData::formats();
        }

    protected:
        QVariant retrieveData(const QString& type, QMetaType metaType) const override
        {
            askedOn.append(QThread::currentThread());
            return QMimeData::retrieveData(type, metaType);
        }
    };
    const QImage picture = testpictures::gradient(5, 4);
    // The clipboard owns this object once it is set. The pointer stays good to the end of the test
    // because only cleanup() clears the clipboard.
    auto* offered = new ThreadNotingData;
    offered->setData("image/png", testpictures::encoded(picture, "png"));
    offered->setData("x-special/gnome-copied-files", "copy\nfile:///a.png");
    QGuiApplication::clipboard()->setMimeData(offered);
    QtClipboard clipboard(nullptr);
    QStringList formats;
    QByteArray data;
    QImage image;
    // Atomic because this thread polls it while the other one sets it. The plain results beside it
    // are read only after join().
    std::atomic<bool> done { false };
    std::thread reader([&] {
        formats = clipboard.formats();
        data = clipboard.data(QStringLiteral("x-special/gnome-copied-files"));
        image = pasted(clipboard, formats);
        done = true;
    });
    // Waiting this way keeps the event loop running, which the reading thread depends on: its
    // questions are carried out on this thread. A bare join() here would block that loop.
    const bool answered = QTest::qWaitFor([&done] { return done.load(); }, 60000);
    // Joined before any check, since a failed check returns, and destroying a std::thread that is
    // still joinable ends the program.
    reader.join();
    QVERIFY(answered);
    QVERIFY(formats.contains(QStringLiteral("image/png")));
    QCOMPARE(data, QByteArray("copy\nfile:///a.png"));
    QCOMPARE(image.convertToFormat(QImage::Format_RGB32), picture);
    // Without this the loop below would pass on an empty list, having shown nothing.
    QVERIFY(!offered->askedOn.isEmpty());
    for (QThread* thread : std::as_const(offered->askedOn))
        QCOMPARE(thread, QThread::currentThread());
}

void tst_QtClipboard::nothingReadableIsNull()
{
    offer({ { "text/plain", "hello" }, { "text/html", "<b>hello</b>" } });
    QtClipboard clipboard;
    QVERIFY(pasted(clipboard, clipboard.formats()).isNull());
    // An empty clipboard gives an empty list, and asking for a picture from an empty list gives a
    // null image.
    QGuiApplication::clipboard()->clear();
    QVERIFY(clipboard.formats().isEmpty());
    QVERIFY(pasted(clipboard, {}).isNull());
}

void tst_QtClipboard::readableFormatsPreferLossless()
{
    const QStringList offered { "TARGETS", "text/html", "image/jpeg", "image/x-MS-bmp", "image/png",
        "application/x-qt-image", "image/x-unknown-thing", "image/gif" };
    // JPEG comes last although it was offered before the others. Types are returned in the owner's
    // own spelling, as "image/x-MS-bmp" shows, so they can be asked for by that name. Qt's own
    // image type is not in this list, though imageThroughTheReader() shows it is taken when
    // offered alone.
    QCOMPARE(picture::readableImageTypes(offered),
        QStringList({ "image/png", "image/x-MS-bmp", "image/gif", "image/jpeg" }));
}

// The clipboard belongs to the application object, which this macro creates before the tests run.
QTEST_MAIN(tst_QtClipboard)
#include "tst_qtclipboard.moc"
