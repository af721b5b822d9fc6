// SPDX-License-Identifier: GPL-3.0-or-later
// Opening, pasting, saving as and overwriting, through the main window.
#include "support/MainWindowFixture.h"
#include "support/TestFiles.h"
#include "support/TestPictures.h"
#include "support/WindowSnapshot.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>

#include <sys/stat.h>
#ifdef Q_OS_WIN
#include "platform/WindowsApi.h"
#else
#include <unistd.h>
#endif

using Mode = platform::FileDialogRequest::Mode;

namespace {

// The paste messages share this title, so the tests tell them apart by text.
const QString kPasteTitle = QStringLiteral("クリップボードから貼り付けエラー");
const QString kTextOnly = QStringLiteral("クリップボード上にあるのはテキストだけです");
const QString kNotBitmap = QStringLiteral("クリップボード上にあるデータはビットマップではありません");
const QString kRichOnly = QStringLiteral("クリップボード上にあるのはリッチ テキストだけです");
const QString kNothing = QStringLiteral("クリップボード上には何もありません");
// recordOrder looks for this title: a box that carries it is recorded by its text, which tells
// kFromClipboard from kNotBitmapSource in the rows of overwrite_data.
const QString kOverwriteTitle = QStringLiteral("上書き保存エラー");
const QString kFromClipboard
    = QStringLiteral("この画像はクリップボードからのものです。名前を付けて保存してください");
const QString kNotBitmapSource
    = QStringLiteral("この画像の元画像はビットマップ形式ではありません。名前を付けて保存してください");
// A failed overwrite uses this title as well as a failed save-as. Its text names a path in the
// test's temporary folder, so recordOrder records the title, which a data row can spell out in
// advance.
const QString kSaveErrorTitle = QStringLiteral("保存エラー");

using testfiles::contents;

// The window, the dialogs and the messages show paths with the platform's separators, while the
// tests build them with slashes. On Unix the path comes back unchanged; on Windows a comparison
// without this step would fail.
QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// Messages and dialogs in the order they came up: an overwrite message by
// its text, any other box by its title.
QStringList& recordOrder(MainWindowFixture& f, QStringList& order)
{
    // Both callbacks write into the caller's list by reference, so the list has to be alive
    // whenever a box or a dialog comes up. They replace whatever onShow and onExec held before.
    f.fakes.messages.onShow = [&order](const ScriptedMessageBox::Shown& box) {
        order.append(box.title == kOverwriteTitle ? box.text : box.title);
    };
    f.fakes.dialogs.onExec = [&order](const platform::FileDialogRequest& request) {
        order.append(
            request.mode == Mode::Save ? QStringLiteral("save dialog") : QStringLiteral("open dialog"));
    };
    return order;
}

// How the tile came to be before an overwrite.
enum class Before {
    Paste,
    OpenBitmap, // a BMP file, with the first filter entry
    OpenBitmapWithBitmapEntry, // a BMP file, with the entry "bitmap(*.bmp)"
    OpenJpeg,
    OpenGif,
    OpenJpegNamedBmp,
    Kaleidoscope,
    HalfScale,
    SizeChange,
    SaveAs, // keeping the entry the save dialog starts with, "bitmap(*.bmp)"
    SaveAsWithPicturesEntry,
    SaveAsCancelled,
    SaveAsFailed, // to a folder that is not there
    Overwrite, // one that writes at once
};

// What the save dialog the overwrite falls back to answers.
enum class Answer { Save, Cancel, Fail };

// Where the tile is written: over the current file, to the file named in the
// save dialog, or nowhere.
enum class Written { Current, Asked, Nothing };

// Carries out one step through the window's own commands, as a user would. The steps build on each
// other: the kaleidoscope needs a picture, and the overwrite needs a tile that an effect has made.
// A failing check in here returns from this helper only; the test is marked as failed, but the
// caller's loop goes on.
void happen(MainWindowFixture& f, Before step)
{
    // Name and format are separate so that a file's extension can disagree with its content, as
    // for OpenJpegNamedBmp. The entry is the filter the user picks in the open dialog, counted
    // from 0.
    const auto open = [&](const char* name, const char* format, int entry) {
        f.ui.open(testpictures::write(f.dir.path(), name, testpictures::gradient(64, 48), format), entry);
    };
    switch (step) {
    case Before::Paste:
        f.ui.paste({ "image/png" }, testpictures::gradient(20, 10));
        break;
    case Before::OpenBitmap:
        open("a.bmp", "bmp", 0);
        break;
    case Before::OpenBitmapWithBitmapEntry:
        open("a.bmp", "bmp", 1);
        break;
    case Before::OpenJpeg:
        open("photo.jpg", "jpg", 0);
        break;
    case Before::OpenGif:
        open("drawing.gif", "gif", 0);
        break;
    case Before::OpenJpegNamedBmp:
        open("photo.bmp", "jpg", 0);
        break;
    case Before::Kaleidoscope:
        f.ui.click("cmdKscope");
        break;
    case Before::HalfScale:
        f.ui.click("CmdKscope2");
        break;
    case Before::SizeChange:
        // The picture opened by a step is 64 x 48, which gives a tile source of 50 x 37 and a tile
        // of 100 x 74. Typing 50 therefore asks for a different size, and the tile no longer
        // matches a file written earlier.
        f.ui.type("Text1", QStringLiteral("50"));
        f.ui.click("CmdSize");
        break;
    case Before::SaveAs:
        f.ui.saveAs(f.path("saved.bmp"));
        break;
    case Before::SaveAsWithPicturesEntry:
        // Entry 0 is the one with all the pictures. Leaving the argument out, as SaveAs does,
        // keeps the entry the dialog starts with.
        f.ui.saveAs(f.path("saved.bmp"), 0);
        break;
    case Before::SaveAsCancelled:
        // The answer has to be set before the click, because the dialog runs inside it.
        f.fakes.dialogs.cancelNext();
        f.ui.click("cmdSave");
        break;
    case Before::SaveAsFailed:
        // The folder "missing" is never created, so the write fails. Checking the title here makes
        // sure that the row starts from a failed save and not from one that went through.
        f.ui.saveAs(f.path("missing/saved.bmp"));
        QCOMPARE(f.fakes.messages.last().title, kSaveErrorTitle);
        break;
    case Before::Overwrite: {
        // The count is compared rather than expected to be zero, since earlier steps may have
        // shown messages. An overwrite that falls back to the save dialog shows one first, so an
        // unchanged count means that it wrote directly.
        const qsizetype shown = f.fakes.messages.shown().size();
        f.ui.click("cmdOsave");
        QCOMPARE(f.fakes.messages.shown().size(), shown); // wrote at once
        break;
    }
    }
}

// Every file of the test's folder with its bytes.
QMap<QString, QByteArray> filesOnDisk(MainWindowFixture& f)
{
    // Keyed by name, so two calls can be compared as a whole: a file added, removed or changed in
    // between makes the maps differ. Subfolders and hidden files are left out.
    QMap<QString, QByteArray> all;
    for (const QString& name : QDir(f.dir.path()).entryList(QDir::Files))
        all.insert(name, contents(f.path(name)));
    return all;
}

} // namespace

// The columns of a data table are stored by metatype, so addColumn and QFETCH need these enums
// declared. QList<Before> follows from Before. The macro has to stand outside the unnamed
// namespace.
Q_DECLARE_METATYPE(Before)
Q_DECLARE_METATYPE(Answer)
Q_DECLARE_METATYPE(Written)

class tst_FileCommands : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs the slots in the order of declaration. A slot whose name ends in _data fills
    // the table for the slot without that ending, which then runs once for each row with a fixture
    // of its own.
    void openAskWithThePictureFilters();
    void openEachFormat_data();
    void openEachFormat();
    void openUnreadableFileSaysSoAndChangesNothing();
    void openCancelledChangesNothing();

    void pasteDecision_data();
    void pasteDecision();
    void pasteMessageComesBeforeTheImport();
    void pasteClearsTheFileName();
    void pasteOfAnUnreadableBitmapChangesNothing_data();
    void pasteOfAnUnreadableBitmapChangesNothing();

    void saveAsAsksForABitmapName();
    void saveAsCancelledChangesNothing();
    void saveAsFailureIsReported();
    void saveErrorSaysWhy_data();
    void saveErrorSaysWhy();

    void overwrite_data();
    void overwrite();
    void overwriteOfAFileThatCannotBeReadSaysWhy();
};

// Opens the same file twice: the first request shows the dialog as the program starts it, with no
// file name, and the second shows what the first open left behind.
void tst_FileCommands::openAskWithThePictureFilters()
{
    MainWindowFixture f;
    const QString a = testpictures::write(f.dir.path(), "a.bmp", testpictures::gradient(8, 8), "bmp");
    f.ui.open(a);
    f.ui.open(a);
    const platform::FileDialogRequest& first = f.fakes.dialogs.requests().first();
    QCOMPARE(first.mode, Mode::Open);
    // Entry 1 names every format read; entry 2, which the overwrite reads as
    // "not a BMP source", stays as it was.
    QCOMPARE(first.nameFilters,
        QStringList({ "pictures(*.bmp;*.gif;*.jpg;*.jpeg;*.jpe;*.jfif;*.png;*.webp;*.tif;*.tiff) "
                      "(*.bmp *.gif *.jpg *.jpeg *.jpe *.jfif *.png *.webp *.tif *.tiff)",
            "bitmap(*.bmp) (*.bmp)" }));
    // A request counts the filter entries from 0, while the window's CommonDialog1.FilterIndex
    // counts from 1. The "bitmap" entry is thus 1 in a request and 2 in the window.
    QCOMPARE(first.filterIndex, 0);
    QVERIFY(first.title.isEmpty()); // the system's own
    QVERIFY(first.fileName.isEmpty());
    // The next dialog starts at the file opened last.
    QCOMPARE(f.fakes.dialogs.requests().last().fileName, native(a));
}

// The fields show the size of the tile, not of the picture. A picture of 30 x 40 is within the
// limit of 50 and is not scaled, and the tile is twice its source: 60 x 80. Only sizes are
// compared, so the losses of JPEG and the palette of GIF play no part.
void tst_FileCommands::openEachFormat_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("fields");
    QTest::newRow("bmp") << "bmp"
                         << "60 x 80";
    QTest::newRow("gif") << "gif"
                         << "60 x 80";
    QTest::newRow("jpg") << "jpg"
                         << "60 x 80";
}

void tst_FileCommands::openEachFormat()
{
    QFETCH(QString, format);
    QFETCH(QString, fields);
    MainWindowFixture f;
    const QString path = testpictures::write(
        f.dir.path(), "picture." + format, testpictures::gradient(30, 40), format.toLatin1().constData());
    QVERIFY(!path.isEmpty());
    f.ui.open(path);
    QCOMPARE(f.ui.fields(), fields);
    QCOMPARE(f.ui.label("LblFilename")->text(), native(path));
    QVERIFY(f.ui.button("cmdKscope")->isEnabled());
}

// Starts from a picture with the kaleidoscope applied, so that there is a tile, a file name and a
// set of enabled commands that a failed open could disturb.
void tst_FileCommands::openUnreadableFileSaysSoAndChangesNothing()
{
    MainWindowFixture f;
    const QString good = testpictures::write(f.dir.path(), "good.bmp", testpictures::gradient(30, 20), "bmp");
    f.ui.open(good);
    f.ui.click("cmdKscope");
    const WindowSnapshot before = WindowSnapshot::of(f);

    // Not a picture, a picture cut after its header, and a file that is gone.
    const QByteArray bmpHeaderOnly = contents(good).left(20);
    // Every bad file is compared with the same snapshot, taken before the first one, so a change
    // left by any of the three shows up. The good picture is not opened again in between.
    for (const QString& bad : { testpictures::writeBytes(f.dir.path(), "notes.jpg", "just some text"),
             testpictures::writeBytes(f.dir.path(), "cut.bmp", bmpHeaderOnly), f.path("missing.gif") }) {
        f.ui.open(bad);
        QCOMPARE(WindowSnapshot::of(f), before);
        // Only the first line of the message is compared. What follows the line break may differ,
        // as the three files fail in different ways.
        QVERIFY2(f.fakes.messages.last().text.startsWith(
                     QStringLiteral("「%1」を画像として読み込めませんでした。\n").arg(native(bad))),
            qPrintable(f.fakes.messages.last().text));
        QCOMPARE(f.fakes.messages.last().title, QStringLiteral("画像読込エラー"));
    }
    QCOMPARE(f.fakes.messages.shown().size(), 3);

    // The overwrite still aims at the file that was opened.
    f.ui.click("cmdOsave");
    // QImage compares formats as well as pixels. A BMP may be read back in a format other than the
    // tile's, so it is converted before the comparison.
    QCOMPARE(QImage(good).convertToFormat(QImage::Format_RGB32), f.ui.tile());
    // The cut file has a BMP name and was tried after the good one. Its unchanged bytes show that
    // the overwrite did not go to a file that merely failed to open.
    QCOMPARE(contents(f.path("cut.bmp")), bmpHeaderOnly);
}

void tst_FileCommands::openCancelledChangesNothing()
{
    MainWindowFixture f;
    f.ui.open(testpictures::write(f.dir.path(), "a.bmp", testpictures::gradient(30, 20), "bmp"));
    f.ui.click("cmdKscope");
    f.ui.saveAs(f.path("saved.bmp"));
    const WindowSnapshot before = WindowSnapshot::of(f);
    // The save-as leaves 2 here. Had the entry been 1, a cancelled open that switched to the first
    // entry would go unnoticed in the comparisons below.
    QCOMPARE(before.filterIndex, 2);
    f.fakes.dialogs.cancelNext();
    f.ui.click("cmdLoad");
    QCOMPARE(WindowSnapshot::of(f), before);
    f.fakes.dialogs.cancelNext();
    f.ui.choose("mcmdload");
    QCOMPARE(WindowSnapshot::of(f), before);
    // Four dialogs: the first open, the save-as, and the two cancelled opens, one by button and
    // one by menu.
    QCOMPARE(f.fakes.dialogs.requests().size(), 4);
    QVERIFY(f.fakes.messages.shown().isEmpty());
}

// The number in a row's name is a sum over the kinds of data on the clipboard: 1 for text, 2 for a
// picture, 4 more for image/bmp, and 8 for rich text. Text with image/bmp is 1 + 2 + 4 = 7, and
// rich text added to that makes 15. Several formats of one kind count once. The sum decides both
// the message and whether the picture is imported.
void tst_FileCommands::pasteDecision_data()
{
    QTest::addColumn<QStringList>("formats");
    QTest::addColumn<QString>("message"); // empty: none
    QTest::addColumn<bool>("imported");

    // X11 clipboard owners list these names beside their data, though they stand for no content.
    // Added to a row, they must leave its sum as it is; alone, they count as an empty clipboard.
    const QStringList pseudo { "TARGETS", "MULTIPLE", "TIMESTAMP", "SAVE_TARGETS" };
    QTest::newRow("1: text") << (QStringList { "text/plain" } + pseudo) << kTextOnly << false;
    QTest::newRow("1: utf-8 text") << QStringList { "text/plain;charset=utf-8" } << kTextOnly << false;
    QTest::newRow("2: screenshot tool") << QStringList { "image/png" } << QString() << true;
    // HTML and link lists do not count as text. If they did, the sum would be 3 and an image
    // copied from a browser would bring up a message.
    QTest::newRow("2: browser image")
        << (QStringList { "text/html", "text/_moz_htmlinfo", "text/_moz_htmlcontext", "text/uri-list",
                "image/png", "image/jpeg", "application/x-qt-image" }
               + pseudo)
        << QString() << true;
    QTest::newRow("2: a Qt program's image") << QStringList { "application/x-qt-image" } << QString() << true;
    QTest::newRow("6: paint program") << (QStringList { "image/png", "image/bmp", "image/x-bmp",
                                              "image/x-MS-bmp", "image/tiff", "image/jpeg" }
        + pseudo) << QString() << true;
    // image/bmp counts as a picture and as a device-independent bitmap at once, so it gives 2 + 4
    // = 6 even when it is the only format.
    QTest::newRow("6: device-independent bitmap") << QStringList { "image/bmp" } << QString() << true;
    // Sums 3 and 7 are the cases that do both: the message is shown and the picture is imported
    // all the same.
    QTest::newRow("3: text and a bitmap") << QStringList { "text/plain", "image/png" } << kNotBitmap << true;
    QTest::newRow("7: text and a device-independent bitmap")
        << QStringList { "UTF8_STRING", "text/plain;charset=utf-8", "image/bmp" } << kNotBitmap << true;
    QTest::newRow("8: rich text") << QStringList { "text/rtf" } << kRichOnly << false;
    QTest::newRow("9: rich and plain text")
        << QStringList { "text/richtext", "text/rtf", "text/plain" } << kRichOnly << false;
    // Rich text beside a picture gets the same message as an empty clipboard, and the picture is
    // not fetched. Sums 10 and 15 both end this way.
    QTest::newRow("10: rich text and a bitmap")
        << QStringList { "text/rtf", "image/png" } << kNothing << false;
    QTest::newRow("15: everything") << QStringList { "text/rtf", "text/plain", "image/bmp" } << kNothing
                                    << false;
    QTest::newRow("0: empty") << QStringList() << kNothing << false;
    QTest::newRow("0: only pseudo-targets") << pseudo << kNothing << false;
    // A name that starts with "image/" is not enough: an unknown image type adds nothing to the
    // sum.
    QTest::newRow("0: unknown data") << QStringList { "application/octet-stream", "text/html",
        "image/x-unknown-thing" } << kNothing
                                     << false;
}

void tst_FileCommands::pasteDecision()
{
    QFETCH(QStringList, formats);
    QFETCH(QString, message);
    QFETCH(bool, imported);
    MainWindowFixture f;
    f.ui.open(testpictures::write(f.dir.path(), "a.bmp", testpictures::gradient(30, 20), "bmp"));
    f.ui.click("cmdKscope");
    const WindowSnapshot before = WindowSnapshot::of(f);

    // The clipboard is given a picture in every row, also in those that import nothing. There the
    // list of formats alone must keep it out, which the count of image requests confirms.
    f.ui.paste(formats, testpictures::gradient(20, 10));
    if (message.isEmpty()) {
        QVERIFY(f.fakes.messages.shown().isEmpty());
    } else {
        QCOMPARE(f.fakes.messages.shown().size(), 1);
        QCOMPARE(f.fakes.messages.last().text, message);
        QCOMPARE(f.fakes.messages.last().title, kPasteTitle);
    }
    // The list is asked for once; the picture only when it is imported.
    QCOMPARE(f.fakes.clipboard.formatRequests(), 1);
    QCOMPARE(f.fakes.clipboard.imageRequests(), imported ? 1 : 0);
    // The opened file of 30 x 20 made a tile of 60 x 40, so fields that read 40 x 20, twice the
    // pasted 20 x 10, can only come from the paste. The import starts afresh: the kaleidoscope is
    // offered, and save-as is not yet.
    if (imported) {
        QCOMPARE(f.fakes.clipboard.lastOffered(), formats);
        QCOMPARE(f.ui.fields(), QStringLiteral("40 x 20"));
        QVERIFY(f.ui.label("LblFilename")->text().isEmpty());
        QVERIFY(f.ui.button("cmdKscope")->isEnabled());
        QVERIFY(!f.ui.button("cmdSave")->isEnabled());
    } else {
        QCOMPARE(WindowSnapshot::of(f), before);
    }
}

// The callback runs while the box is up and reads the fields at that moment. Two empty fields
// joined give " x ", so nothing had been imported yet; the size appears once the box is closed.
void tst_FileCommands::pasteMessageComesBeforeTheImport()
{
    MainWindowFixture f;
    QString fieldsWhileShown;
    f.fakes.messages.onShow = [&](const ScriptedMessageBox::Shown&) { fieldsWhileShown = f.ui.fields(); };
    f.ui.paste({ "text/plain", "image/png" }, testpictures::gradient(20, 10));
    QCOMPARE(fieldsWhileShown, QStringLiteral(" x "));
    QCOMPARE(f.ui.fields(), QStringLiteral("40 x 20"));
}

void tst_FileCommands::pasteClearsTheFileName()
{
    MainWindowFixture f;
    f.ui.open(testpictures::write(f.dir.path(), "a.bmp", testpictures::gradient(30, 20), "bmp"));
    f.ui.click("cmdKscope");
    f.ui.click("CmdKscope2");
    // Undo has to be available first, or the check that the paste disables it would prove nothing.
    QVERIFY(f.ui.button("CmdUndo")->isEnabled());
    f.ui.choose("mcmdpaste");
    QCOMPARE(f.fakes.messages.last().text, kNothing); // an empty clipboard
    f.ui.paste({ "image/png" }, testpictures::solid(10, 10, Qt::red));
    QVERIFY(f.ui.label("LblFilename")->text().isEmpty());
    QVERIFY(!f.ui.button("CmdUndo")->isEnabled());
    // No effect has run since the paste, so the tile of 20 x 20 holds the picture of 10 x 10 in
    // its top-left quarter and background elsewhere. The pixel at 5, 5 lies inside that quarter.
    QCOMPARE(f.ui.tile().size(), QSize(20, 20));
    QCOMPARE(QColor(f.ui.tile().pixel(5, 5)), QColor(Qt::red));
}

void tst_FileCommands::pasteOfAnUnreadableBitmapChangesNothing_data()
{
    QTest::addColumn<QStringList>("formats");
    QTest::addColumn<bool>("ownerSilent");
    QTest::addColumn<QString>("message");
    const QString silent = QStringLiteral(
        "クリップボード上の画像を読み込めませんでした。画像を持っているプログラムが応答しません");
    // A picture over the allocation limit (or broken, or sent in part)
    // lists as an image but reads as null.
    QTest::newRow("too large or broken")
        << QStringList { "image/png", "image/bmp" } << false
        << QStringLiteral("クリップボード上の画像を読み込めませんでした。画像が大きすぎるか、壊れています");
    // An owner that lists a bitmap and never sends it, as a hung program,
    // and one that never gives its list.
    QTest::newRow("the owner never sent the picture")
        << QStringList { "image/png", "image/bmp" } << true << silent;
    // An empty list usually means an empty clipboard and the message kNothing. With an owner that
    // did not answer, the same empty list has to give the other message.
    QTest::newRow("the owner never gave its list") << QStringList() << true << silent;
}

void tst_FileCommands::pasteOfAnUnreadableBitmapChangesNothing()
{
    QFETCH(QStringList, formats);
    QFETCH(bool, ownerSilent);
    QFETCH(QString, message);
    MainWindowFixture f;
    f.ui.open(testpictures::write(f.dir.path(), "a.bmp", testpictures::gradient(30, 20), "bmp"));
    f.ui.click("cmdKscope");
    f.ui.click("CmdKscope2");
    const WindowSnapshot before = WindowSnapshot::of(f);
    // Set before the paste, which asks the clipboard at once. The null picture stands for a failed
    // read both with and without an answer from the owner; only this flag changes the message.
    f.fakes.clipboard.setOwnerDidNotAnswer(ownerSilent);
    f.ui.paste(formats, QImage());
    QCOMPARE(f.fakes.messages.shown().size(), 1);
    QCOMPARE(f.fakes.messages.last().title, kPasteTitle);
    QCOMPARE(f.fakes.messages.last().text, message);
    QCOMPARE(WindowSnapshot::of(f), before);
}

// Checks what the save dialog is asked for when it is opened from the menu: the "bitmap" entry, a
// question before a file is replaced, no suffix added by the dialog, and the opened file as the
// starting name.
void tst_FileCommands::saveAsAsksForABitmapName()
{
    MainWindowFixture f;
    const QString a = testpictures::write(f.dir.path(), "a.bmp", testpictures::gradient(30, 20), "bmp");
    f.ui.open(a);
    f.ui.click("cmdKscope");
    f.fakes.dialogs.answer(f.path("tile.bmp"));
    f.ui.choose("mcmdsave");
    const platform::FileDialogRequest& request = f.fakes.dialogs.requests().last();
    QCOMPARE(request.mode, Mode::Save);
    QCOMPARE(request.filterIndex, 1);
    QVERIFY(request.confirmOverwrite);
    QVERIFY(request.defaultSuffix.isEmpty());
    QCOMPARE(request.fileName, native(a));
    QCOMPARE(f.window.CommonDialog1.Flags, 6);
}

void tst_FileCommands::saveAsCancelledChangesNothing()
{
    MainWindowFixture f;
    f.ui.open(testpictures::write(f.dir.path(), "a.bmp", testpictures::gradient(30, 20), "bmp"));
    f.ui.click("cmdKscope");
    WindowSnapshot expected = WindowSnapshot::of(f);
    // Only the filter entry the save-as set stays: the "bitmap" entry.
    expected.filterIndex = 2;
    f.fakes.dialogs.cancelNext();
    f.ui.click("cmdSave");
    QCOMPARE(WindowSnapshot::of(f), expected);
    // The same value as after a completed save-as, so it is set before the dialog answers and a
    // cancel does not take it back. An overwrite that writes directly leaves 2 instead.
    QCOMPARE(f.window.CommonDialog1.Flags, 6);
    QVERIFY(f.fakes.messages.shown().isEmpty());
    QCOMPARE(QDir(f.dir.path()).entryList(QDir::Files), QStringList { "a.bmp" });
}

void tst_FileCommands::saveAsFailureIsReported()
{
    MainWindowFixture f;
    f.ui.open(testpictures::write(f.dir.path(), "a.bmp", testpictures::gradient(30, 20), "bmp"));
    f.ui.click("cmdKscope");
    WindowSnapshot expected = WindowSnapshot::of(f);
    // A save-as that succeeds with entry 0 leaves FilterIndex at 1, and the next overwrite writes
    // without asking. After a failure it has to stay at 2, so that the next overwrite asks for a
    // name.
    expected.filterIndex = 2; // the entry the save-as set
    const QString nowhere = native(f.path("no such folder/tile.bmp"));
    // Also when the user chose the other entry: the file was not written.
    f.ui.saveAs(nowhere, 0);
    QCOMPARE(f.fakes.messages.shown().size(), 1);
    QCOMPARE(f.fakes.messages.last().title, kSaveErrorTitle);
    QVERIFY2(f.fakes.messages.last().text.contains(nowhere), qPrintable(f.fakes.messages.last().text));
    QCOMPARE(WindowSnapshot::of(f), expected);
}

void tst_FileCommands::saveErrorSaysWhy_data()
{
    // Where the save goes (%1: the test's folder) and the reason the message
    // gives (%1: the same folder, %2: the path saved to).
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("reason");
    QTest::newRow("folder missing") << "%1/no such folder/tile.bmp"
                                    << QStringLiteral("フォルダー「%1/no such folder」がありません。");
    QTest::newRow("a file where the folder is")
        << "%1/a.bmp/tile.bmp" << QStringLiteral("「%1/a.bmp」はフォルダーではありません。");
    QTest::newRow("a folder where the file is") << "%1/sub" << QStringLiteral("「%2」はフォルダーです。");
#ifndef Q_OS_WIN
    // Pipes and /proc are Unix's.
    QTest::newRow("a pipe")
        << "%1/pipe"
        << QStringLiteral("「%2」は通常のファイルではありません（パイプや装置などには読み書きしません）。");
    // It exists, but its folder takes no new files: not "no such file".
    QTest::newRow("a file of the system")
        << "/proc/version" << QStringLiteral("フォルダー「/proc」には新しいファイルを作れません。");
#endif
    // 300 characters are more than the 255 that common file systems allow for one name.
    QTest::newRow("name too long") << QStringLiteral("%1/") + QString(300, QLatin1Char('n'))
                                   << QStringLiteral("ファイル名が長すぎます。");
}

void tst_FileCommands::saveErrorSaysWhy()
{
    QFETCH(QString, target);
    QFETCH(QString, reason);
    MainWindowFixture f;
    f.window.CommonDialog1.MaxFileSize = 4096;
    f.ui.open(testpictures::write(f.dir.path(), "a.bmp", testpictures::gradient(30, 20), "bmp"));
    f.ui.click("cmdKscope");
    QVERIFY(QDir(f.dir.path()).mkdir(QStringLiteral("sub")));
#ifndef Q_OS_WIN
    // Opening a pipe for writing normally waits until someone reads from it, and nobody does here.
    // A save that simply opened the path would hang the test instead of failing.
    QCOMPARE(::mkfifo(QFile::encodeName(f.path("pipe")).constData(), 0600), 0);
#endif
    // replace, unlike arg, accepts a target without the marker, such as /proc/version.
    const QString path = native(QString(target).replace(QStringLiteral("%1"), f.dir.path()));
    f.ui.saveAs(path);
    // The outer call to native also turns the slashes written in the reason itself, as in
    // "%1/a.bmp". %2 is filled in last, so the path put in for it is not searched for %1.
    const QString why = native(QString(reason)
                                   .replace(QStringLiteral("%1"), native(f.dir.path()))
                                   .replace(QStringLiteral("%2"), path));
    // The whole list of texts is compared, so a second message would fail the test too. Passing
    // both values to one arg call keeps a percent sign in the path from being taken as a marker.
    QCOMPARE(f.fakes.messages.texts(),
        QStringList { QStringLiteral("「%1」に保存できませんでした。\n%2").arg(path, why) });
    QCOMPARE(f.fakes.messages.last().title, kSaveErrorTitle);
}

// Each row gives the steps that lead up to the overwrite, how the command is started, what the
// save dialog answers if it comes up, the boxes expected in order, and where the tile ends up. Two
// things decide between writing directly and asking: the current filter entry, and whether the
// current file really holds a BMP.
void tst_FileCommands::overwrite_data()
{
    QTest::addColumn<QList<Before>>("before");
    QTest::addColumn<bool>("byMenu"); // 上書き保存(&S) instead of the button
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<QStringList>("order"); // messages and dialogs as they come up
    QTest::addColumn<Written>("written");

    using B = Before;
    const QStringList first { kFromClipboard, "save dialog" };
    const QStringList second { kNotBitmapSource, "save dialog" };
    const QStringList none;
    // newRow copies the name, so the temporary made by qPrintable lives long enough. The return
    // type is spelled out because plain auto would try to copy the row, and the columns must go
    // into the row held by the table.
    const auto row = [](const QString& name) -> QTestData& { return QTest::newRow(qPrintable(name)); };
    const QString wroteAgain = QStringLiteral(
        "After a successful overwrite `FilterIndex` is 1, so the next overwrite (once the command is enabled "
        "again by a kaleidoscope, half-scale or size change) writes at once.");
    const QString cancelled = QStringLiteral("The overwrite command is disabled after it ran, also when it "
                                             "showed a message and the user then cancelled the save dialog.");

    row("After a paste the overwrite command shows the first message and then the save dialog.")
        << QList<B> { B::Paste, B::Kaleidoscope } << false << Answer::Save << first << Written::Asked;
    row("After opening a file with the first filter entry and applying the kaleidoscope, the overwrite "
        "command "
        "writes to the opened file's path at once.")
        << QList<B> { B::OpenBitmap, B::Kaleidoscope } << false << Answer::Save << none << Written::Current;
    row("After a save-as (which leaves `FilterIndex` at 2 unless the user chose the other entry) the "
        "overwrite "
        "command shows the second message and then the save dialog.")
        << QList<B> { B::OpenBitmap, B::Kaleidoscope, B::SaveAs } << false << Answer::Save << second
        << Written::Asked;
    // The save-as has made saved.bmp the current file, so Written::Current means that file and not
    // the JPEG the tile came from. The size change makes the tile differ from what the save-as
    // wrote.
    row("a save-as in which the user chose the other entry: the overwrite writes at once")
        << QList<B> { B::OpenJpeg, B::Kaleidoscope, B::SaveAsWithPicturesEntry, B::SizeChange } << true
        << Answer::Save << none << Written::Current;
    row("a save-as cancelled: the overwrite asks for a name all the same")
        << QList<B> { B::OpenBitmap, B::Kaleidoscope, B::SaveAsCancelled } << false << Answer::Save << second
        << Written::Asked;
    row("a save-as that failed: the overwrite asks for a name all the same") << QList<B> { B::OpenBitmap,
        B::Kaleidoscope, B::SaveAsFailed } << true << Answer::Save << second << Written::Asked;
    // The file is a BMP here as well; the chosen entry alone is enough to make the overwrite ask.
    row("After an open in which the user chose the entry \"bitmap(*.bmp)\", the overwrite command shows the "
        "second message.")
        << QList<B> { B::OpenBitmapWithBitmapEntry, B::Kaleidoscope } << false << Answer::Save << second
        << Written::Asked;
    // (The kaleidoscope is enabled again only by a new open, which sets the
    // entry itself.)
    row(wroteAgain + " (half-scale)")
        << QList<B> { B::OpenBitmap, B::Kaleidoscope, B::Overwrite, B::HalfScale } << false << Answer::Save
        << none << Written::Current;
    row(wroteAgain + " (size change)")
        << QList<B> { B::OpenBitmap, B::Kaleidoscope, B::Overwrite, B::SizeChange } << true << Answer::Save
        << none << Written::Current;
    row(cancelled + " (paste)") << QList<B> { B::Paste, B::Kaleidoscope } << true << Answer::Cancel << first
                                << Written::Nothing;
    row(cancelled + " (save-as)") << QList<B> { B::OpenBitmap, B::Kaleidoscope, B::SaveAs } << false
                                  << Answer::Cancel << second << Written::Nothing;
    row(cancelled + " (photo)") << QList<B> { B::OpenJpeg, B::Kaleidoscope } << false << Answer::Cancel
                                << second << Written::Nothing;
    // The third box is recorded by its title. As after a cancel, the current file name and the
    // label must not move to the path that failed.
    row("a save-as that fails: the command has run all the same")
        << QList<B> { B::Paste, B::Kaleidoscope } << false << Answer::Fail
        << QStringList { kFromClipboard, "save dialog", kSaveErrorTitle } << Written::Nothing;
    // A BMP is written over a BMP only: a photo keeps its bytes.
    row("a JPEG opened with the first entry")
        << QList<B> { B::OpenJpeg, B::Kaleidoscope } << false << Answer::Save << second << Written::Asked;
    row("a GIF opened with the first entry")
        << QList<B> { B::OpenGif, B::Kaleidoscope } << true << Answer::Save << second << Written::Asked;
    // The content decides, not the extension: with its name alone, this file would pass for a BMP
    // and be replaced.
    row("a JPEG named .bmp opened with the first entry") << QList<B> { B::OpenJpegNamedBmp, B::Kaleidoscope }
                                                         << false << Answer::Save << second << Written::Asked;
}

void tst_FileCommands::overwrite()
{
    QFETCH(QList<Before>, before);
    QFETCH(bool, byMenu);
    QFETCH(Answer, answer);
    QFETCH(QStringList, order);
    QFETCH(Written, written);
    MainWindowFixture f;
    for (Before step : before)
        happen(f, step);
    // The steps must have left the command enabled and used up their scripted answers. A leftover
    // answer would go to the dialog of the overwrite under test in place of the one set below.
    QVERIFY(f.ui.button("cmdOsave")->isEnabled());
    QCOMPARE(f.fakes.dialogs.pending(), 0);
    f.fakes.messages.clear();
    const QString current = f.window.CommonDialog1.FileName;
    const QString label = f.ui.label("LblFilename")->text();
    // Taken after the steps, because some of them write files themselves, such as saved.bmp.
    const QMap<QString, QByteArray> filesBefore = filesOnDisk(f);

    // Recording starts after the steps, so the list holds just the boxes that the overwrite brings
    // up.
    QStringList seen;
    recordOrder(f, seen);
    const QString asked = f.path("asked.bmp");
    // An answer is prepared in every row. Where the overwrite writes directly it stays unused, and
    // the comparison of the recorded order shows that no dialog came up.
    if (answer == Answer::Save)
        f.fakes.dialogs.answer(asked);
    else if (answer == Answer::Cancel)
        f.fakes.dialogs.cancelNext();
    else
        f.fakes.dialogs.answer(f.path("missing/asked.bmp"));
    if (byMenu)
        f.ui.choose("mcmdosave");
    else
        f.ui.click("cmdOsave");

    QCOMPARE(seen, order);
    QCOMPARE(f.fakes.dialogs.unexpected(), 0);
    if (order.contains(QStringLiteral("save dialog"))) {
        // The save-as itself: a BMP name, asking before it replaces a file.
        const platform::FileDialogRequest& request = f.fakes.dialogs.requests().last();
        QCOMPARE(request.filterIndex, 1);
        QVERIFY(request.confirmOverwrite);
    }
    // The command ran: it is disabled, as button and as menu entry.
    QVERIFY(!f.ui.button("cmdOsave")->isEnabled());
    QVERIFY(!f.ui.action("mcmdosave")->isEnabled());

    // The tile is where it was written; every other file keeps its bytes.
    QMap<QString, QByteArray> expected = filesBefore;
    const QImage tile = f.ui.tile();
    // The written file is checked as a picture first, and then its actual bytes are entered in the
    // expected map. The final comparison is therefore about the rest of the folder: the other
    // files are unchanged, and no extra file was left behind.
    switch (written) {
    case Written::Current:
        QCOMPARE(QImage(current).convertToFormat(QImage::Format_RGB32), tile);
        expected.insert(QFileInfo(current).fileName(), contents(current));
        QCOMPARE(f.ui.label("LblFilename")->text(), label);
        QCOMPARE(f.window.CommonDialog1.Flags, 2);
        // With the entry at 1, a later overwrite of this file can write directly again.
        QCOMPARE(f.window.CommonDialog1.FilterIndex, 1);
        break;
    case Written::Asked:
        QCOMPARE(QImage(asked).convertToFormat(QImage::Format_RGB32), tile);
        expected.insert(QStringLiteral("asked.bmp"), contents(asked));
        QCOMPARE(f.ui.label("LblFilename")->text(), native(asked));
        QCOMPARE(f.window.CommonDialog1.FileName, native(asked));
        break;
    case Written::Nothing:
        QCOMPARE(f.ui.label("LblFilename")->text(), label);
        QCOMPARE(f.window.CommonDialog1.FileName, current);
        break;
    }
    QCOMPARE(filesOnDisk(f), expected);
}

// The overwrite looks at the file's content first: a file it cannot read
// (another program holds it, no right to read it) is not taken for a photo.
// It says why, replaces nothing, asks for no name and stays, to try again.
void tst_FileCommands::overwriteOfAFileThatCannotBeReadSaysWhy()
{
    MainWindowFixture f;
    const QString a = testpictures::write(f.dir.path(), "a.bmp", testpictures::gradient(30, 20), "bmp");
    const QByteArray original = contents(a);
    f.ui.open(a);
    f.ui.click("cmdKscope");
    // Counts the open dialog already shown, so that an unchanged number later means the overwrite
    // asked for no name.
    const qsizetype dialogs = f.fakes.dialogs.requests().size();
#ifdef Q_OS_WIN
    // As another program holds it: open, sharing nothing.
    HANDLE held = ::CreateFileW(native(a).toStdWString().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    QVERIFY(held != INVALID_HANDLE_VALUE);
    const auto release = [held] { ::CloseHandle(held); };
    const QString reason = QStringLiteral("ファイルを他のプログラムが使用中です。");
#else
    // Permission bits do not stop root, so the read would succeed and there would be no failure to
    // observe.
    if (::geteuid() == 0)
        QSKIP("root reads every file");
    // Writing stays allowed, so the read is the only thing that can fail. An overwrite that
    // skipped the look at the content would go through and change the bytes checked at the end.
    QVERIFY(QFile::setPermissions(a, QFileDevice::WriteOwner));
    const auto release = [a] { QFile::setPermissions(a, QFileDevice::ReadOwner | QFileDevice::WriteOwner); };
    const QString reason = QStringLiteral("ファイルを読む権限がありません。");
#endif
    f.ui.click("cmdOsave");
    // Released before the first check, since a failing QCOMPARE leaves the function at once and
    // the file would stay locked or unreadable. The last check also has to read the file again.
    release();
    QCOMPARE(f.fakes.messages.shown().size(), 1);
    QCOMPARE(f.fakes.messages.last().title, kSaveErrorTitle);
    QCOMPARE(f.fakes.messages.last().text,
        QStringLiteral("「%1」に保存できませんでした。\n%2").arg(f.window.CommonDialog1.FileName, reason));
    QCOMPARE(f.fakes.dialogs.requests().size(), dialogs);
    // Unlike after a cancelled or failed save dialog, the command stays enabled: it stopped before
    // it wrote anything or asked for a name.
    QVERIFY(f.ui.button("cmdOsave")->isEnabled());
    QCOMPARE(contents(a), original);
}

// The class with Q_OBJECT is declared in a .cpp file, so the code moc generates for it has to be
// included here, after the class.
QTEST_MAIN(tst_FileCommands)
#include "tst_filecommands.moc"
