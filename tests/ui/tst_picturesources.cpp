// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures brought in other ways than the open dialog: named on the command
// line, dragged onto the window, copied in a file manager. Each ends as the
// open command or the paste command ends.
#include "desktop/frmWP.h"
#include "picture/FileNames.h"
#include "picture/PictureFile.h"
#include "support/MainWindowFixture.h"
#include "support/TestPictures.h"
#include "support/WindowSnapshot.h"
#include "ui/CommandLine.h"
#include "ui/FileUrls.h"
#include "ui/SurfaceView.h"

#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

const QString kOpenErrorTitle = QStringLiteral("画像読込エラー");
const QString kPasteTitle = QStringLiteral("クリップボードから貼り付けエラー");
const QString kTextOnly = QStringLiteral("クリップボード上にあるのはテキストだけです");
const QString kNothing = QStringLiteral("クリップボード上には何もありません");
const QString kUnreadableDrop
    = QStringLiteral("ドロップされた画像を読み込めませんでした。画像が大きすぎるか、壊れています");

// Returns once everything the window queued so far has run: a drop queues
// its import the same way, so an import that should not happen has had its
// chance by then.
bool queuedWorkDone(QObject* context)
{
    // The flag lives on this stack frame and the timer sets it by reference, so the wait below has
    // to stay in the same function. After 60 seconds without the timer the result is false, which
    // is why callers wrap the call in QVERIFY.
    bool ran = false;
    QTimer::singleShot(0, context, [&ran] { ran = true; });
    return QTest::qWaitFor([&ran] { return ran; }, 60000);
}

// The window shows and stores paths with the platform's separators, so expected paths go through
// here before a comparison. On Windows "/a/b.png" becomes "\a\b.png"; where the separator is
// already a slash the path comes back unchanged.
QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// Gives the percent-encoded bytes as a list of files carries them: a space becomes %20 and 写 its
// three escaped UTF-8 bytes. No line end is added, so callers append "\r\n" where the format wants
// one.
QByteArray fileUrl(const QString& path)
{
    return QUrl::fromLocalFile(path).toEncoded();
}

// What the program says of a file it cannot read: the path, then the
// reader's own reason.
QString openErrorText(const QString& path)
{
    // The reason comes from the same reader the program uses, so a change of its wording does not
    // break the tests built on this helper. The picture itself is discarded. The path goes into
    // the text as given, so pass it in native form.
    QString reason;
    [[maybe_unused]] const auto none = platform::readPictureFile(path, {}, &reason);
    return QStringLiteral("「%1」を画像として読み込めませんでした。\n%2").arg(path, reason);
}

// The caller owns the returned object and has to keep it alive until the drag is over, since the
// drag events hold a bare pointer to it.
QMimeData* mimeWith(const QList<QPair<QString, QByteArray>>& formats)
{
    auto* data = new QMimeData;
    for (const auto& [type, bytes] : formats)
        data->setData(type, bytes);
    return data;
}

// A drag over `target` that is dropped when the window takes it, as Qt
// delivers one: the enter goes to the widget under the cursor and on to its
// parents, the drop to the widget that took the enter. Returns the action
// taken, Qt::IgnoreAction when the drag was refused.
Qt::DropAction drag(
    QWidget* target, const QMimeData& data, Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction)
{
    // The position is in the target's own coordinates, as the events expect.
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    // A refused enter ends the drag here: no move and no drop is sent, as the system would not
    // send them either.
    if (!enter.isAccepted())
        return Qt::IgnoreAction;
    QDragMoveEvent move(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
    // The move starts out accepted because the enter was. A widget without a move handler leaves
    // that as it is, so the drag is refused at this step just when a handler ignores the move.
    move.setAccepted(true);
    QApplication::sendEvent(target, &move);
    if (!move.isAccepted()) {
        // The enter was taken, so the target may hold drag state such as a highlight or a text
        // cursor; the leave lets it drop that state.
        QDragLeaveEvent leave;
        QApplication::sendEvent(target, &leave);
        return Qt::IgnoreAction;
    }
    QDropEvent drop(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    // An accepted drop reports the action the handler settled on, which may differ from the one
    // proposed. The two steps are separate because a drop that was ignored still carries a
    // proposed action.
    return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
}

// Dialog is the reference the other ways are compared with, so the table of
// everyWayOpensAsTheDialogDoes leaves it out.
enum class Way { Dialog, CommandLine, Drop, CopiedUriList, CopiedGnomeFiles };

// Brings the file `path` in by `way`, as a user does.
void bringIn(MainWindowFixture& f, Way way, const QString& path)
{
    // The import may still be queued when this returns, notably after a drop, so callers wait for
    // a label or a message before they check anything.
    switch (way) {
    case Way::Dialog:
        f.ui.open(path);
        break;
    case Way::CommandLine:
        // Goes through the same path cleaning as a real argument but skips the split between Qt's
        // options and pictures, which commandLinePicturePath covers.
        f.window.openPictureFile(CommandLine::picturePath({ path }));
        break;
    case Way::Drop: {
        const std::unique_ptr<QMimeData> data(mimeWith({ { "text/uri-list", fileUrl(path) + "\r\n" } }));
        // The label is a child widget, so the drag has to find its way up to a parent that takes
        // it. QCOMPARE returns from this helper on failure, not from the test that called it; the
        // test runs on and fails again at its own checks.
        QCOMPARE(drag(f.ui.label("LblFilename"), *data), Qt::CopyAction);
        break;
    }
    case Way::CopiedUriList:
        // As a file manager's "Copy" offers a file: no image.
        f.fakes.clipboard.setData("text/uri-list", fileUrl(path) + "\r\n");
        // The null image goes with formats that name no picture type: the file list is the one way
        // to a picture here.
        f.ui.paste({ "TARGETS", "text/uri-list", "UTF8_STRING", "text/plain" }, QImage());
        break;
    case Way::CopiedGnomeFiles:
        // In this format the first line is the operation and the URLs follow, one to a line. There
        // is no uri-list beside it, so the paste has to read this format by itself.
        f.fakes.clipboard.setData("x-special/gnome-copied-files", "copy\n" + fileUrl(path));
        f.ui.paste({ "x-special/gnome-copied-files", "text/plain;charset=utf-8" }, QImage());
        break;
    }
}

} // namespace

// A slot ending in _data fills the table for the slot of the same name, which then runs once for
// each row. Tests that need a window build their own MainWindowFixture, with its own folder and
// fakes, so no state passes from one row to the next.
class tst_PictureSources : public QObject {
    Q_OBJECT
private slots:
    void commandLinePicturePath_data();
    void commandLinePicturePath();
    void localFileUrls_data();
    void localFileUrls();
    void uriLists_data();
    void uriLists();

    void everyWayOpensAsTheDialogDoes_data();
    void everyWayOpensAsTheDialogDoes();
    void unreadableFileIsNamedWithItsReason_data();
    void unreadableFileIsNamedWithItsReason();

    void dropsTakenAndRefused_data();
    void dropsTakenAndRefused();
    void droppedImageIsAPaste();
    void droppedImageWithinThePixelLimitIsTaken();
    void droppedImageThatCannotBeReadSaysSo_data();
    void droppedImageThatCannotBeReadSaysSo();
    void dropAnywhereOnTheWindow();
    void dropOntoThePreviewDoesNothing();

    void copiedFilesThatAreNotOnePictureArePastes_data();
    void copiedFilesThatAreNotOnePictureArePastes();
    void copiedPictureThatCannotBeReadSaysWhy_data();
    void copiedPictureThatCannotBeReadSaysWhy();
};

void tst_PictureSources::commandLinePicturePath_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QList<int>>("takenByQt"); // indices of the arguments before "--" that Qt took
    QTest::addColumn<QString>("path");
    // Relative arguments resolve against the folder the test runs in, so the expected paths are
    // built from it rather than written out.
    const QString here = QDir::currentPath();
    const QList<int> none;
    QTest::newRow("none") << QStringList { "tessalo" } << none << QString();
    // An empty argument counts as no picture. Resolved like a relative name it would give the
    // current folder.
    QTest::newRow("empty") << QStringList { "tessalo", "" } << none << QString();
    // On Windows a path from the root is on the current folder's drive.
    const auto full = [](const QString& path) { return native(QFileInfo(path).absoluteFilePath()); };
    QTest::newRow("full path") << QStringList { "tessalo", "/pictures/a b.png" } << none
                               << full("/pictures/a b.png");
    // The cleaning works on the text alone: "sub/.." drops out although the test makes no folder
    // "sub".
    QTest::newRow("relative, cleaned")
        << QStringList { "tessalo", "sub/../写真.jpg" } << none << native(here + "/写真.jpg");
    QTest::newRow("several: the first")
        << QStringList { "tessalo", "/pictures/1.bmp", "/pictures/2.bmp" } << none << full("/pictures/1.bmp");
    // Without the indices 1 and 2, "-style" or "fusion" would be taken as the picture. What Qt
    // leaves is 0 and 3, the program's name and a.png.
    QTest::newRow("after Qt's option and its value") << QStringList { "tessalo", "-style", "fusion", "a.png" }
                                                     << QList<int> { 1, 2 } << native(here + "/a.png");
    QTest::newRow("\"--\" is no picture") << QStringList { "tessalo", "--" } << none << QString();
    QTest::newRow("after \"--\" a Qt option's name is a picture")
        << QStringList { "tessalo", "--", "-reverse" } << none << native(here + "/-reverse");
    // The same word has two meanings here: at index 1 it is Qt's option, at index 3, past the
    // separator, a file name.
    QTest::newRow("Qt's option before \"--\", the picture after it") << QStringList { "tessalo", "-reverse",
        "--", "-reverse" } << QList<int> { 1 } << native(here + "/-reverse");
    // The first "--" is the separator and is dropped; after it nothing is special any more, not
    // even another "--".
    QTest::newRow("a second \"--\" is a picture")
        << QStringList { "tessalo", "--", "--" } << none << native(here + "/--");
    // As a drop's file URL names its file.
    QTest::newRow("file URL") << QStringList { "tessalo", "file:///pictures/a%20b%E7%94%BB.png" } << none
                              << native("/pictures/a b画.png");
    QTest::newRow("file URL of localhost")
        << QStringList { "tessalo", "file://localhost/pictures/a.png" } << none << native("/pictures/a.png");
    // A file on another host is not a local one, so the argument stays as typed: it is neither
    // made absolute nor given native separators.
    QTest::newRow("file URL of another machine, as given") << QStringList { "tessalo",
        "file://elsewhere.invalid/a.png" } << none << QString("file://elsewhere.invalid/a.png");
    // The bytes FF FE cannot occur in UTF-8. Decoding them the ordinary way would put replacement
    // characters in the name and lose the file, so the expected name is made from the raw bytes.
    QTest::newRow("file URL of a name that is not UTF-8")
        << QStringList { "tessalo", "file:///pictures/bad%FF%FE.png" } << none
        << native(platform::fileNameFromBytes("/pictures/bad\xFF\xFE.png"));
}

void tst_PictureSources::commandLinePicturePath()
{
    QFETCH(QStringList, arguments);
    QFETCH(QList<int>, takenByQt);
    QFETCH(QString, path);
    // Rebuilds the list of indices Qt leaves behind, with index 0, the program's name, still in
    // it. The loop stops at qtArgumentCount because arguments from there on are not Qt's to judge.
    // If all four of "-style fusion a.png" and the program's name count, left becomes {0, 3}.
    QList<int> left;
    for (int i = 0; i < CommandLine::qtArgumentCount(arguments); ++i) {
        if (!takenByQt.contains(i))
            left.append(i);
    }
    QCOMPARE(CommandLine::picturePath(CommandLine::pictures(arguments, left)), path);
}

// An empty path in this table means that the URL names no local file.
void tst_PictureSources::localFileUrls_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("path");
    QTest::newRow("escaped") << "file:///pictures/a%20b%E7%94%BB.png" << native("/pictures/a b画.png");
    QTest::newRow("localhost") << "file://localhost/pictures/a.png" << native("/pictures/a.png");
    // Cleaned as text: x need not exist for "x/.." to drop out.
    QTest::newRow("dots cleaned") << "file:///pictures/x/../a.png" << native("/pictures/a.png");
    QTest::newRow("another host") << "file://elsewhere.invalid/pictures/a.png" << QString();
    QTest::newRow("a name that is not UTF-8")
        << "file:///pictures/bad%FF%FE.png"
        << native(platform::fileNameFromBytes("/pictures/bad\xFF\xFE.png"));
    // Without a leading slash the URL gives no absolute path. It is refused rather than resolved
    // against the current folder, which has nothing to do with the program the URL came from.
    QTest::newRow("relative") << "file:a.png" << QString();
    QTest::newRow("web") << "https://example.invalid/a.png" << QString();
}

void tst_PictureSources::localFileUrls()
{
    QFETCH(QString, url);
    QFETCH(QString, path);
    QCOMPARE(fileurls::localFile(QUrl(url)), path);
}

void tst_PictureSources::uriLists_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("urls");
    // A line starting with # is a comment in a uri-list and must not turn into a URL. The CRLF at
    // the end must not add an empty entry either.
    QTest::newRow("uri-list, CRLF and a comment")
        << "text/uri-list" << QByteArray("# from a file manager\r\nfile:///a.png\r\nfile:///b%20c.gif\r\n")
        << QStringList { "file:///a.png", "file:///b%20c.gif" };
    QTest::newRow("uri-list, bare LF, no end")
        << "text/uri-list" << QByteArray("file:///a.png") << QStringList { "file:///a.png" };
    QTest::newRow("gnome copy") << "gnome" << QByteArray("copy\nfile:///a.png\nfile:///b.png")
                                << QStringList { "file:///a.png", "file:///b.png" };
    // A cut file is listed just like a copied one; the operation does not show in the result.
    QTest::newRow("gnome cut") << "gnome" << QByteArray("cut\nfile:///a.png\n")
                               << QStringList { "file:///a.png" };
    // The URL stands where the operation belongs, so it is not taken for a file and the list comes
    // out empty.
    QTest::newRow("gnome without an operation") << "gnome" << QByteArray("file:///a.png\n") << QStringList();
}

void tst_PictureSources::uriLists()
{
    QFETCH(QString, format);
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, urls);
    // Any format other than "gnome" goes to the uri-list parser, so the full type name in the
    // other rows is there for the reader.
    const QList<QUrl> parsed
        = format == "gnome" ? fileurls::fromGnomeCopiedFiles(bytes) : fileurls::fromUriList(bytes);
    // Compared in encoded form, so that b%20c.gif has to come through with its escape intact.
    QStringList got;
    for (const QUrl& url : parsed)
        got.append(QString::fromLatin1(url.toEncoded()));
    QCOMPARE(got, urls);
}

void tst_PictureSources::everyWayOpensAsTheDialogDoes_data()
{
    QTest::addColumn<Way>("way");
    QTest::newRow("command line") << Way::CommandLine;
    QTest::newRow("drop") << Way::Drop;
    QTest::newRow("copied: uri-list") << Way::CopiedUriList;
    QTest::newRow("copied: gnome-copied-files") << Way::CopiedGnomeFiles;
}

void tst_PictureSources::everyWayOpensAsTheDialogDoes()
{
    QFETCH(Way, way);
    // The same window state before: a pasted tile after a half-scale, whose
    // undo the open must disable.
    MainWindowFixture byDialog;
    // Two windows go through the same steps, one by the dialog and one by the way under test. Each
    // has its own folder, so the overwrite at the end cannot touch the other's file.
    MainWindowFixture f;
    for (MainWindowFixture* w : { &byDialog, &f }) {
        w->ui.paste({ "image/png" }, testpictures::gradient(20, 10));
        w->ui.click("cmdKscope");
        w->ui.click("CmdKscope2");
        w->window.CommonDialog1.FilterIndex = 2; // as a save-as leaves it
    }
    // The name has a space and characters outside ASCII, so the ways that pass a URL have to
    // escape and unescape it correctly.
    const QString name = QStringLiteral("写真 1.bmp");
    const QString a = testpictures::write(byDialog.dir.path(), name, testpictures::gradient(64, 48), "bmp");
    const QString b = testpictures::write(f.dir.path(), name, testpictures::gradient(64, 48), "bmp");
    bringIn(byDialog, Way::Dialog, a);
    bringIn(f, way, b);
    // A drop imports from the event queue, after the drag has returned. The label gets its new
    // text with the import, which makes it the sign to wait for.
    QTRY_COMPARE_WITH_TIMEOUT(f.ui.label("LblFilename")->text(), native(b), 60000);

    WindowSnapshot expected = WindowSnapshot::of(byDialog);
    // The reference window holds the path in its own folder. That is the one difference expected,
    // so it is replaced before the two snapshots are compared.
    expected.label = expected.fileName = native(b);
    QCOMPARE(WindowSnapshot::of(f), expected);
    QCOMPARE(f.ui.fields(), QStringLiteral("100 x 74"));
    // Set to 2 above, so 1 shows that the open put it back.
    QCOMPARE(f.window.CommonDialog1.FilterIndex, 1);
    QVERIFY(f.fakes.messages.shown().isEmpty());
    QVERIFY(f.fakes.dialogs.requests().isEmpty());
    // The paste in the setup asked for the formats once. The copied ways paste a second time,
    // which makes 2; a drop or a command line must leave the clipboard alone.
    QCOMPARE(f.fakes.clipboard.formatRequests(),
        way == Way::CopiedUriList || way == Way::CopiedGnomeFiles ? 2 : 1);
    QCOMPARE(f.fakes.clipboard.imageRequests(), 1); // the first paste's only

    // The overwrite aims at the file at once, as after the dialog.
    f.ui.click("cmdKscope");
    f.ui.click("cmdOsave");
    QVERIFY(f.fakes.messages.shown().isEmpty());
    QVERIFY(f.fakes.dialogs.requests().isEmpty());
    // Read back from disk to prove that the tile reached the file. A reader may return another
    // pixel format, and images of different formats can compare unequal, so the file's image is
    // converted first.
    QCOMPARE(QImage(b).convertToFormat(QImage::Format_RGB32), f.ui.tile());
}

void tst_PictureSources::unreadableFileIsNamedWithItsReason_data()
{
    QTest::addColumn<Way>("way");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes"); // empty: no such file
    QTest::newRow("dialog: not a picture") << Way::Dialog << "notes.jpg" << QByteArray("just some text");
    QTest::newRow("dialog: gone") << Way::Dialog << "gone.bmp" << QByteArray();
    QTest::newRow("command line: not a picture") << Way::CommandLine << "notes.png" << QByteArray("text");
    QTest::newRow("command line: gone") << Way::CommandLine << "gone.png" << QByteArray();
    // The length 6 is needed: without it the bytes would end at the first zero and the file would
    // be three bytes long. The drag is still accepted, because the file exists; the failure shows
    // when it is read.
    QTest::newRow("drop: cut after its header") << Way::Drop << "cut.bmp" << QByteArray("BM\x36\0\0\0", 6);
}

void tst_PictureSources::unreadableFileIsNamedWithItsReason()
{
    QFETCH(Way, way);
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    MainWindowFixture f;
    // A good picture is opened and worked on first, so there is a state that a failed open could
    // damage.
    const QString good = testpictures::write(f.dir.path(), "good.bmp", testpictures::gradient(30, 20), "bmp");
    f.ui.open(good);
    f.ui.click("cmdKscope");
    const WindowSnapshot before = WindowSnapshot::of(f);
    // Native form, because openErrorText puts the path into the expected text unchanged. For a row
    // without bytes no file is written and the path points at nothing.
    const QString bad
        = native(bytes.isEmpty() ? f.path(name) : testpictures::writeBytes(f.dir.path(), name, bytes));

    WindowSnapshot whileShown;
    // Taken while the message is up. Together with the snapshot afterwards it shows that the
    // window is not cleared first and restored once the user has answered.
    f.fakes.messages.onShow = [&](const ScriptedMessageBox::Shown&) { whileShown = WindowSnapshot::of(f); };
    bringIn(f, way, bad);
    QTRY_COMPARE_WITH_TIMEOUT(f.fakes.messages.shown().size(), 1, 60000);
    QCOMPARE(f.fakes.messages.last().text, openErrorText(bad));
    QCOMPARE(f.fakes.messages.last().title, kOpenErrorTitle);
    QCOMPARE(whileShown, before);
    QCOMPARE(WindowSnapshot::of(f), before);

    // The overwrite still aims at the file that was opened.
    f.ui.click("cmdOsave");
    // The tile is found in the good file, so the failed open did not redirect the overwrite to the
    // unreadable one.
    QCOMPARE(QImage(good).convertToFormat(QImage::Format_RGB32), f.ui.tile());
}

// A small notation describes the offered data: parts are split at ";", and each part at its first
// "=". A type or content with a ";" in it, such as a charset, therefore cannot be written in this
// table.
void tst_PictureSources::dropsTakenAndRefused_data()
{
    QTest::addColumn<QString>("offered"); // type=content;type=content, $FILE for the picture's URL
    QTest::addColumn<int>("actions");
    QTest::addColumn<int>("taken"); // the action, or Qt::IgnoreAction
    QTest::addColumn<QString>("label"); // after the drop: "file", "" (a paste) or "before"

    const int copyOrMove = Qt::CopyAction | Qt::MoveAction;
    QTest::newRow("file manager") << "text/uri-list=$FILE" << copyOrMove << int(Qt::CopyAction) << "file";
    // The second file does not exist, and that must not matter, since one picture is taken and the
    // rest of the list is left alone.
    QTest::newRow("several files: the first")
        << "text/uri-list=$FILE\r\nfile:///elsewhere/b.bmp" << copyOrMove << int(Qt::CopyAction) << "file";
    // A link leaves the source's file where it is, as a copy does, so it is accepted when it is
    // all the source offers.
    QTest::newRow("file offered as a link only")
        << "text/uri-list=$FILE" << int(Qt::LinkAction) << int(Qt::LinkAction) << "file";
    // After a move the source may delete its file. Accepting one would lose the user's picture, so
    // the drag is refused although the file is readable.
    QTest::newRow("file offered as a move only: refused, never deleted")
        << "text/uri-list=$FILE" << int(Qt::MoveAction) << int(Qt::IgnoreAction) << "before";
    // The URL comes first but is not local, so the image data beside it is used and the label ends
    // up empty.
    QTest::newRow("browser image: web URL and PNG")
        << "text/uri-list=https://example.invalid/a.png;image/png=$PNG" << copyOrMove << int(Qt::CopyAction)
        << "";
    QTest::newRow("image editor: BMP") << "image/bmp=$BMP" << copyOrMove << int(Qt::CopyAction) << "";
    QTest::newRow("web URL only") << "text/uri-list=https://example.invalid/a.png" << copyOrMove
                                  << int(Qt::IgnoreAction) << "before";
    // The URL is local, so being local is not enough: what it points at has to be a file.
    QTest::newRow("a folder") << "text/uri-list=$DIR" << copyOrMove << int(Qt::IgnoreAction) << "before";
    QTest::newRow("text") << "text/plain=hello" << copyOrMove << int(Qt::IgnoreAction) << "before";
    QTest::newRow("rich text") << "text/rtf={\\rtf1 hello}" << copyOrMove << int(Qt::IgnoreAction)
                               << "before";
}

void tst_PictureSources::dropsTakenAndRefused()
{
    QFETCH(QString, offered);
    QFETCH(int, actions);
    QFETCH(int, taken);
    QFETCH(QString, label);
    MainWindowFixture f;
    const QString before
        = testpictures::write(f.dir.path(), "before.bmp", testpictures::gradient(30, 20), "bmp");
    const QString file
        = testpictures::write(f.dir.path(), "dropped.bmp", testpictures::gradient(40, 40), "bmp");
    f.ui.open(before);
    const WindowSnapshot was = WindowSnapshot::of(f);

    auto* data = new QMimeData;
    // Frees the data on each way out, including the early return below and a failed check.
    const std::unique_ptr<QMimeData> owner(data);
    for (const QString& part : offered.split(QLatin1Char(';'))) {
        const QString type = part.section(QLatin1Char('='), 0, 0);
        // Takes everything after the first "=", so a further "=" in the content survives.
        QByteArray bytes = part.section(QLatin1Char('='), 1).toUtf8();
        // $FILE may sit inside a longer list and is replaced in place. $PNG and $BMP have to be
        // the whole content, because encoded image bytes take their place.
        bytes.replace("$FILE", fileUrl(file));
        bytes.replace("$DIR", fileUrl(f.dir.path()));
        if (bytes == "$PNG" || bytes == "$BMP")
            bytes = testpictures::encoded(testpictures::gradient(40, 40), bytes == "$PNG" ? "png" : "bmp");
        data->setData(type, bytes);
    }
    // Dropped on a button, which has no use for pictures itself, so the window has to take the
    // drag on its behalf.
    QCOMPARE(int(drag(f.ui.button("cmdKscope"), *data, Qt::DropActions(actions))), taken);
    if (label == "before") {
        QVERIFY(queuedWorkDone(&f.window)); // any queued import has run: none may
        QCOMPARE(WindowSnapshot::of(f), was);
        return;
    }
    // The size fields show twice the picture's size here: 40 x 40 gives 80 x 80. The picture
    // opened before is 30 x 20, so this text cannot be left over from it.
    QTRY_COMPARE_WITH_TIMEOUT(f.ui.fields(), QStringLiteral("80 x 80"), 60000);
    QCOMPARE(f.ui.label("LblFilename")->text(), label == "file" ? native(file) : QString());
    // A dropped image has no name of its own and leaves the dialog's file name at the picture
    // opened earlier, while a dropped file replaces it.
    QCOMPARE(f.window.CommonDialog1.FileName, native(label == "file" ? file : before));
    QVERIFY(f.fakes.messages.shown().isEmpty());
    // The top left quarter of the 80 x 80 tile is the picture itself, pixel for pixel.
    QCOMPARE(f.ui.tile().copy(0, 0, 40, 40), testpictures::gradient(40, 40));
    QVERIFY(QFile::exists(file)); // a drop never moves
}

void tst_PictureSources::droppedImageIsAPaste()
{
    MainWindowFixture f;
    const QString opened = testpictures::write(f.dir.path(), "a.bmp", testpictures::gradient(30, 20), "bmp");
    // Opens, tiles and scales a picture first, so that a file name and an undo exist for the drop
    // to clear.
    f.ui.open(opened);
    f.ui.click("cmdKscope");
    f.ui.click("CmdKscope2");
    const std::unique_ptr<QMimeData> data(
        mimeWith({ { "image/png", testpictures::encoded(testpictures::solid(10, 10, Qt::red), "png") } }));
    QCOMPARE(drag(f.ui.button("cmdLoad"), *data), Qt::CopyAction);
    QTRY_COMPARE_WITH_TIMEOUT(f.ui.fields(), QStringLiteral("20 x 20"), 60000);
    QVERIFY(f.ui.label("LblFilename")->text().isEmpty());
    // The same button states as after a paste: nothing to undo, and nothing to save until a tile
    // has been made from the new picture.
    QVERIFY(!f.ui.button("CmdUndo")->isEnabled());
    QVERIFY(f.ui.button("cmdKscope")->isEnabled());
    QVERIFY(!f.ui.button("cmdSave")->isEnabled());
    QCOMPARE(QColor(f.ui.tile().pixel(5, 5)), QColor(Qt::red));

    // As after a paste, the overwrite asks for a name.
    f.ui.click("cmdKscope");
    // The answer has to be scripted before the click, because the overwrite opens the dialog while
    // the click is being handled.
    f.fakes.dialogs.cancelNext();
    f.ui.click("cmdOsave");
    QCOMPARE(f.fakes.messages.last().text,
        QStringLiteral("この画像はクリップボードからのものです。名前を付けて保存してください"));
    // The opened file still has its 30 x 20 pixels, so neither the drop nor the cancelled save
    // wrote over it.
    QCOMPARE(QImage(opened).convertToFormat(QImage::Format_RGB32).size(), QSize(30, 20));
}

void tst_PictureSources::droppedImageWithinThePixelLimitIsTaken()
{
    // 144,000,000 bytes in colour: more than Qt's reader takes by default,
    // within what a pasted or opened picture may have.
    MainWindowFixture f;
    // At one bit a pixel the data is about 4.5 MB, so the test stays small while the decoded
    // picture is large.
    const std::unique_ptr<QMimeData> data(
        mimeWith({ { "image/bmp", testpictures::monochromeBmp(6000, 6000) } }));
    QCOMPARE(drag(f.window.picMain, *data), Qt::CopyAction);
    // No picture was opened in this window, so the button becoming enabled marks the end of the
    // import.
    QTRY_VERIFY_WITH_TIMEOUT(f.ui.button("cmdKscope")->isEnabled(), 60000);
    QVERIFY(f.fakes.messages.shown().isEmpty());
    QVERIFY(f.ui.label("LblFilename")->text().isEmpty());
    QCOMPARE(QColor(f.ui.tile().pixel(5, 5)), QColor(Qt::white));
}

void tst_PictureSources::droppedImageThatCannotBeReadSaysSo_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QByteArray>("bytes");
    // The type promises a PNG and the content is plain text, so the failure cannot be seen from
    // the offered formats.
    QTest::newRow("not a picture") << "image/png" << QByteArray("not a png at all");
    // 9 MB at one bit a pixel, 288,000,000 bytes in colour: past the pixel
    // limit, which is judged before anything is decoded.
    QTest::newRow("a bitmap past the pixel limit") << "image/bmp" << testpictures::monochromeBmp(9000, 8000);
}

void tst_PictureSources::droppedImageThatCannotBeReadSaysSo()
{
    QFETCH(QString, type);
    QFETCH(QByteArray, bytes);
    MainWindowFixture f;
    f.ui.open(testpictures::write(f.dir.path(), "a.bmp", testpictures::gradient(30, 20), "bmp"));
    const WindowSnapshot before = WindowSnapshot::of(f);
    const std::unique_ptr<QMimeData> data(mimeWith({ { type, bytes } }));
    // The drag is accepted on the type alone. Whether the content can be read comes out after the
    // drop, and by then a message is the one way left to tell the user.
    QCOMPARE(drag(f.window.picMain, *data), Qt::CopyAction);
    QTRY_COMPARE_WITH_TIMEOUT(f.fakes.messages.shown().size(), 1, 60000);
    QCOMPARE(f.fakes.messages.last().text, kUnreadableDrop);
    QCOMPARE(f.fakes.messages.last().title, kOpenErrorTitle);
    QCOMPARE(WindowSnapshot::of(f), before);
}

void tst_PictureSources::dropAnywhereOnTheWindow()
{
    MainWindowFixture f;
    const QString file = testpictures::write(f.dir.path(), "a.bmp", testpictures::gradient(30, 20), "bmp");
    const QString other = testpictures::write(f.dir.path(), "b.bmp", testpictures::gradient(20, 30), "bmp");
    // A file manager's drag also carries the path as text, which an
    // unlocked size field would otherwise take.
    const std::unique_ptr<QMimeData> data(
        mimeWith({ { "text/uri-list", fileUrl(other) }, { "text/plain", other.toUtf8() } }));
    // The element type is spelled out because pointers to different widget classes give the
    // compiler no common type to deduce. The list covers both size fields, the picture area, a
    // button, the central widget and the window itself.
    for (QWidget* target : std::initializer_list<QWidget*> { f.ui.field("Text1"), f.ui.field("Text2"),
             f.window.picMain, f.ui.button("cmdEnd"), f.window.centralWidget(), &f.window }) {
        // Reopening the first file puts the label back. Without it the wait below would be met at
        // once by the result of the previous pass.
        f.ui.open(file);
        f.ui.click("cmdKscope"); // the size fields now take typing
        QVERIFY(!f.ui.field("Text1")->isReadOnly());
        // The class name in the message tells which target refused the drag, as the loop has no
        // row names.
        QVERIFY2(drag(target, *data) == Qt::CopyAction, target->metaObject()->className());
        QTRY_COMPARE_WITH_TIMEOUT(f.ui.label("LblFilename")->text(), native(other), 60000);
        // Twice 20 x 30, the dropped picture's size. A field that took the text would show the
        // path instead.
        QCOMPARE(f.ui.fields(), QStringLiteral("40 x 60"));
    }
}

void tst_PictureSources::dropOntoThePreviewDoesNothing()
{
    MainWindowFixture f;
    f.ui.open(testpictures::write(f.dir.path(), "a.bmp", testpictures::gradient(30, 20), "bmp"));
    f.ui.click("cmdKscope");
    f.ui.click("cmdWP");
    QVERIFY(f.window.preview());
    // The preview has to be on screen before the drag, as it would be for a user.
    QVERIFY(QTest::qWaitForWindowExposed(f.window.preview(), 60000));
    const WindowSnapshot before = WindowSnapshot::of(f);
    const QString other = testpictures::write(f.dir.path(), "b.bmp", testpictures::gradient(20, 30), "bmp");
    // A file and an image are tried separately, since the main window accepts either one alone.
    for (const auto& formats : { QList<QPair<QString, QByteArray>> { { "text/uri-list", fileUrl(other) } },
             QList<QPair<QString, QByteArray>> {
                 { "image/png", testpictures::encoded(testpictures::gradient(8, 8), "png") } } }) {
        const std::unique_ptr<QMimeData> data(mimeWith(formats));
        QCOMPARE(drag(f.window.preview(), *data), Qt::IgnoreAction);
        // The button is tried as well, because a drag refused by a child goes on to its parents
        // and one of them might take it.
        QCOMPARE(drag(f.window.preview()->Command2, *data), Qt::IgnoreAction);
    }
    // A refused drag could still have queued an import, so the queue is emptied before the window
    // is compared.
    QVERIFY(queuedWorkDone(&f.window));
    QCOMPARE(WindowSnapshot::of(f), before);
    QVERIFY(f.fakes.messages.shown().isEmpty());
}

void tst_PictureSources::copiedFilesThatAreNotOnePictureArePastes_data()
{
    QTest::addColumn<QStringList>("formats");
    QTest::addColumn<QString>("uris"); // text/uri-list; $A and $B for two pictures, $BAD for a text file
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("imported"); // the clipboard's image

    const QStringList copied { "text/uri-list", "text/plain" };
    QTest::newRow("two pictures") << copied << "$A\r\n$B" << kTextOnly << false;
    QTest::newRow("not a picture") << copied << "$BAD" << kTextOnly << false;
    // The same file without a text format beside it: the message then says that there is nothing,
    // not that there is just text.
    QTest::newRow("not a picture, no text") << QStringList { "text/uri-list" } << "$BAD" << kNothing << false;
    QTest::newRow("a web address") << copied << "https://example.invalid/a.bmp" << kTextOnly << false;
    // An empty list counts as no picture and must not be read as a file with an empty name.
    QTest::newRow("nothing in the list") << copied << "" << kTextOnly << false;
    // A browser's "Copy image": the picture's address beside the picture.
    QTest::newRow("with an image") << QStringList { "text/uri-list", "image/png" } << "$A" << QString()
                                   << true;
}

void tst_PictureSources::copiedFilesThatAreNotOnePictureArePastes()
{
    QFETCH(QStringList, formats);
    QFETCH(QString, uris);
    QFETCH(QString, message);
    QFETCH(bool, imported);
    MainWindowFixture f;
    const QString a = testpictures::write(f.dir.path(), "a.bmp", testpictures::gradient(30, 20), "bmp");
    const QString b = testpictures::write(f.dir.path(), "b.bmp", testpictures::gradient(30, 20), "bmp");
    const QString bad = testpictures::writeBytes(f.dir.path(), "notes.bmp", "no picture");
    QByteArray list = uris.toUtf8();
    // $BAD before $B, which it begins with.
    list.replace("$BAD", fileUrl(bad)).replace("$A", fileUrl(a)).replace("$B", fileUrl(b));
    // Set in each row, even where the image is expected to win, so that the check for no data
    // requests below has something it could have asked for.
    f.fakes.clipboard.setData("text/uri-list", list);

    // The image is handed over in each row, whether or not the formats name one. That gives the
    // count of image requests its meaning: 0 shows that the decision was made from the formats and
    // the list.
    f.ui.paste(formats, testpictures::solid(10, 10, Qt::red));
    QCOMPARE(f.fakes.clipboard.formatRequests(), 1);
    // Compares the whole list of messages, so a second message after the expected one fails too.
    QCOMPARE(f.fakes.messages.texts(), message.isEmpty() ? QStringList() : QStringList { message });
    if (!message.isEmpty())
        QCOMPARE(f.fakes.messages.last().title, kPasteTitle);
    QCOMPARE(f.fakes.clipboard.imageRequests(), imported ? 1 : 0);
    // An image on the clipboard is pasted without asking for the list of files.
    if (imported)
        QVERIFY(f.fakes.clipboard.dataRequests().isEmpty());
    // No picture was loaded before, so both fields are still empty and just the separator remains.
    QCOMPARE(f.ui.fields(), imported ? QStringLiteral("20 x 20") : QStringLiteral(" x "));
    QVERIFY(f.ui.label("LblFilename")->text().isEmpty());
    QVERIFY(f.window.CommonDialog1.FileName.isEmpty());
}

void tst_PictureSources::copiedPictureThatCannotBeReadSaysWhy_data()
{
    QTest::addColumn<QByteArray>("bytes"); // empty: the file is gone
    QTest::addColumn<QString>("reason");
    QByteArray png = testpictures::encoded(testpictures::gradient(30, 20), "png");
    // Half the bytes keep the PNG signature at the front, so the data still starts as a picture
    // and the damage shows when the rest is read.
    png.truncate(png.size() / 2);
    // The reasons are written out here, unlike in openErrorText, so this table pins the reader's
    // wording as the user sees it.
    QTest::newRow("a PNG cut short") << png << QStringLiteral("ファイルが壊れているか、途中で切れています。");
    QTest::newRow("a file that is gone") << QByteArray() << QStringLiteral("ファイルが見つかりません。");
}

// A single picture file copied in a file manager that cannot be read is
// named with the reason, as the open command names it; nothing changes.
void tst_PictureSources::copiedPictureThatCannotBeReadSaysWhy()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    MainWindowFixture f;
    // A missing file is a path to which nothing was written. The file's name differs between the
    // two rows, so the message also shows that the right path is named.
    const QString file
        = bytes.isEmpty() ? f.path("gone.png") : testpictures::writeBytes(f.dir.path(), "broken.png", bytes);
    f.fakes.clipboard.setData("text/uri-list", fileUrl(file) + "\r\n");
    const WindowSnapshot before = WindowSnapshot::of(f);
    f.ui.paste({ "text/uri-list" }, QImage());
    QCOMPARE(f.fakes.messages.texts(),
        QStringList {
            QStringLiteral("「%1」を画像として読み込めませんでした。\n%2").arg(native(file), reason) });
    QCOMPARE(f.fakes.messages.last().title, kOpenErrorTitle);
    // The paste was settled by the file alone. Its failure must not fall back to asking the
    // clipboard for an image.
    QCOMPARE(f.fakes.clipboard.imageRequests(), 0);
    QCOMPARE(WindowSnapshot::of(f), before);
}

// Supplies main with a QApplication, which the widgets need. The class is declared in this source
// file, so its moc output has to be included below it.
QTEST_MAIN(tst_PictureSources)
#include "tst_picturesources.moc"
