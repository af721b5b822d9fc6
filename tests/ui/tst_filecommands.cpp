// SPDX-License-Identifier: GPL-3.0-or-later
// Opening, pasting, saving as and overwriting, through the main window.
#include "support/MainWindowFixture.h"
#include "support/TestPictures.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using Mode = platform::FileDialogRequest::Mode;

namespace {

const QString kPasteTitle = QStringLiteral("クリップボードから貼り付けエラー");
const QString kTextOnly = QStringLiteral("クリップボード上にあるのはテキストだけです");
const QString kNotBitmap = QStringLiteral("クリップボード上にあるデータはビットマップではありません");
const QString kRichOnly = QStringLiteral("クリップボード上にあるのはリッチ テキストだけです");
const QString kNothing = QStringLiteral("クリップボード上には何もありません");
const QString kOverwriteTitle = QStringLiteral("上書き保存エラー");
const QString kFromClipboard
    = QStringLiteral("この画像はクリップボードからのものです。名前を付けて保存してください");
const QString kNotBitmapSource
    = QStringLiteral("この画像の元画像はビットマップ形式ではありません。名前を付けて保存してください");
const QString kSaveErrorTitle = QStringLiteral("保存エラー");

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// Messages and dialogs in the order they came up.
QStringList& recordOrder(MainWindowFixture& f, QStringList& order)
{
    f.fakes.messages.onShow = [&order](const ScriptedMessageBox::Shown& box) { order.append(box.text); };
    f.fakes.dialogs.onExec = [&order](const platform::FileDialogRequest& request) {
        order.append(
            request.mode == Mode::Save ? QStringLiteral("save dialog") : QStringLiteral("open dialog"));
    };
    return order;
}

// What the window shows, to compare before and after a command that must change nothing.
struct Snapshot {
    QImage tile;
    QString fields;
    QString label;
    QString fileName;
    int filterIndex = 0;
    QList<bool> enabled;
    bool operator==(const Snapshot& other) const = default;
};

Snapshot snapshot(MainWindowFixture& f)
{
    Snapshot s { f.ui.tile(), f.ui.fields(), f.ui.label("LblFilename")->text(),
        f.window.CommonDialog1.FileName, f.window.CommonDialog1.FilterIndex, {} };
    for (QPushButton* button : f.window.findChildren<QPushButton*>())
        s.enabled.append(button->isEnabled());
    for (QAction* action : f.window.findChildren<QAction*>())
        s.enabled.append(action->isEnabled());
    return s;
}

} // namespace

class tst_FileCommands : public QObject {
    Q_OBJECT
private slots:
    void openAskWithThePictureFilters();
    void openEachFormat_data();
    void openEachFormat();
    void openUnreadableFileSaysSoAndChangesNothing();
    void openCancelledChangesNothing();

    void pasteDecision_data();
    void pasteDecision();
    void pasteMessageComesBeforeTheImport();
    void pasteClearsTheFileName();
    void pasteOfAnUnreadableBitmapChangesNothing();

    void saveAsAsksForABitmapName();
    void saveAsCancelledChangesNothing();
    void saveAsFailureIsReported();

    void overwriteAfterPasteAsksForAName();
    void overwriteOfAnOpenedBitmapWritesAtOnce_data();
    void overwriteOfAnOpenedBitmapWritesAtOnce();
    void overwriteAfterSaveAsWritesAtOnce();
    void overwriteNeverWritesOverAPhoto_data();
    void overwriteNeverWritesOverAPhoto();
    void overwriteIsDisabledAfterItRan();
    void overwriteWriteFailureIsReported();
    void overwriteWithAFailedSaveAsAppliesNoColumn();
};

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
    QCOMPARE(first.filterIndex, 0);
    QVERIFY(first.title.isEmpty()); // the system's own
    QVERIFY(first.fileName.isEmpty());
    // The next dialog starts at the file opened last.
    QCOMPARE(f.fakes.dialogs.requests().last().fileName, native(a));
}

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

void tst_FileCommands::openUnreadableFileSaysSoAndChangesNothing()
{
    MainWindowFixture f;
    const QString good = testpictures::write(f.dir.path(), "good.bmp", testpictures::gradient(30, 20), "bmp");
    f.ui.open(good);
    f.ui.click("cmdKscope");
    const Snapshot before = snapshot(f);

    // Not a picture, a picture cut after its header, and a file that is gone.
    const QByteArray bmpHeaderOnly = contents(good).left(20);
    for (const QString& bad : { testpictures::writeBytes(f.dir.path(), "notes.jpg", "just some text"),
             testpictures::writeBytes(f.dir.path(), "cut.bmp", bmpHeaderOnly), f.path("missing.gif") }) {
        f.ui.open(bad);
        QCOMPARE(snapshot(f), before);
        QVERIFY2(f.fakes.messages.last().text.startsWith(
                     QStringLiteral("「%1」を画像として読み込めませんでした。\n").arg(native(bad))),
            qPrintable(f.fakes.messages.last().text));
        QCOMPARE(f.fakes.messages.last().title, QStringLiteral("画像読込エラー"));
    }
    QCOMPARE(f.fakes.messages.shown().size(), 3);

    // The overwrite still aims at the file that was opened.
    f.ui.click("cmdOsave");
    QCOMPARE(QImage(good).convertToFormat(QImage::Format_RGB32), f.ui.tile());
    QCOMPARE(contents(f.path("cut.bmp")), bmpHeaderOnly);
}

void tst_FileCommands::openCancelledChangesNothing()
{
    MainWindowFixture f;
    f.ui.open(testpictures::write(f.dir.path(), "a.bmp", testpictures::gradient(30, 20), "bmp"));
    f.ui.click("cmdKscope");
    f.ui.saveAs(f.path("saved.bmp"));
    const Snapshot before = snapshot(f);
    QCOMPARE(before.filterIndex, 2);
    f.fakes.dialogs.cancelNext();
    f.ui.click("cmdLoad");
    QCOMPARE(snapshot(f), before);
    f.fakes.dialogs.cancelNext();
    f.ui.choose("mcmdload");
    QCOMPARE(snapshot(f), before);
    QCOMPARE(f.fakes.dialogs.requests().size(), 4);
    QVERIFY(f.fakes.messages.shown().isEmpty());
}

void tst_FileCommands::pasteDecision_data()
{
    QTest::addColumn<QStringList>("formats");
    QTest::addColumn<QString>("message"); // empty: none
    QTest::addColumn<bool>("imported");

    const QStringList pseudo { "TARGETS", "MULTIPLE", "TIMESTAMP", "SAVE_TARGETS" };
    QTest::newRow("1: text") << (QStringList { "text/plain" } + pseudo) << kTextOnly << false;
    QTest::newRow("1: utf-8 text") << QStringList { "text/plain;charset=utf-8" } << kTextOnly << false;
    QTest::newRow("2: screenshot tool") << QStringList { "image/png" } << QString() << true;
    QTest::newRow("2: browser image")
        << (QStringList { "text/html", "text/_moz_htmlinfo", "text/_moz_htmlcontext", "text/uri-list",
                "image/png", "image/jpeg", "application/x-qt-image" }
               + pseudo)
        << QString() << true;
    QTest::newRow("2: a Qt program's image") << QStringList { "application/x-qt-image" } << QString() << true;
    QTest::newRow("6: paint program") << (QStringList { "image/png", "image/bmp", "image/x-bmp",
                                              "image/x-MS-bmp", "image/tiff", "image/jpeg" }
        + pseudo) << QString() << true;
    QTest::newRow("6: device-independent bitmap") << QStringList { "image/bmp" } << QString() << true;
    QTest::newRow("3: text and a bitmap") << QStringList { "text/plain", "image/png" } << kNotBitmap << true;
    QTest::newRow("7: text and a device-independent bitmap")
        << QStringList { "UTF8_STRING", "text/plain;charset=utf-8", "image/bmp" } << kNotBitmap << true;
    QTest::newRow("8: rich text") << QStringList { "text/rtf" } << kRichOnly << false;
    QTest::newRow("9: rich and plain text")
        << QStringList { "text/richtext", "text/rtf", "text/plain" } << kRichOnly << false;
    QTest::newRow("10: rich text and a bitmap")
        << QStringList { "text/rtf", "image/png" } << kNothing << false;
    QTest::newRow("15: everything") << QStringList { "text/rtf", "text/plain", "image/bmp" } << kNothing
                                    << false;
    QTest::newRow("0: empty") << QStringList() << kNothing << false;
    QTest::newRow("0: only pseudo-targets") << pseudo << kNothing << false;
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
    const Snapshot before = snapshot(f);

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
    if (imported) {
        QCOMPARE(f.fakes.clipboard.lastOffered(), formats);
        QCOMPARE(f.ui.fields(), QStringLiteral("40 x 20"));
        QVERIFY(f.ui.label("LblFilename")->text().isEmpty());
        QVERIFY(f.ui.button("cmdKscope")->isEnabled());
        QVERIFY(!f.ui.button("cmdSave")->isEnabled());
    } else {
        QCOMPARE(snapshot(f), before);
    }
}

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
    QVERIFY(f.ui.button("CmdUndo")->isEnabled());
    f.ui.choose("mcmdpaste");
    QCOMPARE(f.fakes.messages.last().text, kNothing); // an empty clipboard
    f.ui.paste({ "image/png" }, testpictures::solid(10, 10, Qt::red));
    QVERIFY(f.ui.label("LblFilename")->text().isEmpty());
    QVERIFY(!f.ui.button("CmdUndo")->isEnabled());
    QCOMPARE(f.ui.tile().size(), QSize(20, 20));
    QCOMPARE(QColor(f.ui.tile().pixel(5, 5)), QColor(Qt::red));
}

void tst_FileCommands::pasteOfAnUnreadableBitmapChangesNothing()
{
    MainWindowFixture f;
    f.ui.open(testpictures::write(f.dir.path(), "a.bmp", testpictures::gradient(30, 20), "bmp"));
    f.ui.click("cmdKscope");
    f.ui.click("CmdKscope2");
    const Snapshot before = snapshot(f);
    // A picture over the allocation limit lists as an image but reads as null.
    f.ui.paste({ "image/png", "image/bmp" }, QImage());
    QCOMPARE(f.fakes.messages.shown().size(), 1);
    QCOMPARE(f.fakes.messages.last().title, kPasteTitle);
    QVERIFY(!f.fakes.messages.last().text.isEmpty());
    QCOMPARE(snapshot(f), before);
}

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
    const Snapshot before = snapshot(f);
    f.fakes.dialogs.cancelNext();
    f.ui.click("cmdSave");
    QCOMPARE(snapshot(f), before);
    QVERIFY(f.fakes.messages.shown().isEmpty());
    QCOMPARE(QDir(f.dir.path()).entryList(QDir::Files), QStringList { "a.bmp" });
}

void tst_FileCommands::saveAsFailureIsReported()
{
    MainWindowFixture f;
    f.ui.open(testpictures::write(f.dir.path(), "a.bmp", testpictures::gradient(30, 20), "bmp"));
    f.ui.click("cmdKscope");
    const Snapshot before = snapshot(f);
    const QString nowhere = native(f.path("no such folder/tile.bmp"));
    f.ui.saveAs(nowhere);
    QCOMPARE(f.fakes.messages.shown().size(), 1);
    QCOMPARE(f.fakes.messages.last().title, kSaveErrorTitle);
    QVERIFY2(f.fakes.messages.last().text.contains(nowhere), qPrintable(f.fakes.messages.last().text));
    QCOMPARE(snapshot(f), before);
}

void tst_FileCommands::overwriteAfterPasteAsksForAName()
{
    MainWindowFixture f;
    QStringList order;
    recordOrder(f, order);
    f.ui.paste({ "image/png" }, testpictures::gradient(20, 10));
    f.ui.click("cmdKscope");
    const QString saved = f.path("from clipboard.bmp");
    f.fakes.dialogs.answer(saved);
    f.ui.click("cmdOsave");
    QCOMPARE(order, QStringList({ kFromClipboard, "save dialog" }));
    QCOMPARE(f.fakes.messages.last().title, kOverwriteTitle);
    QCOMPARE(QImage(saved).convertToFormat(QImage::Format_RGB32), f.ui.tile());
    QCOMPARE(f.ui.label("LblFilename")->text(), native(saved));
    QVERIFY(!f.ui.button("cmdOsave")->isEnabled());
    QVERIFY(!f.ui.action("mcmdosave")->isEnabled());
}

void tst_FileCommands::overwriteOfAnOpenedBitmapWritesAtOnce_data()
{
    QTest::addColumn<int>("filterEntry"); // chosen in the open dialog, from 0
    QTest::newRow("pictures(*.bmp;*.gif;*.jpg)") << 0;
    QTest::newRow("bitmap(*.bmp)") << 1;
}

void tst_FileCommands::overwriteOfAnOpenedBitmapWritesAtOnce()
{
    QFETCH(int, filterEntry);
    MainWindowFixture f;
    const QString a = testpictures::write(f.dir.path(), "a.bmp", testpictures::gradient(30, 20), "bmp");
    f.ui.open(a, filterEntry);
    f.ui.click("cmdKscope");
    const qsizetype dialogs = f.fakes.dialogs.requests().size();
    f.ui.click("cmdOsave");
    QVERIFY(f.fakes.messages.shown().isEmpty());
    QCOMPARE(f.fakes.dialogs.requests().size(), dialogs);
    QCOMPARE(QImage(a).convertToFormat(QImage::Format_RGB32), f.ui.tile());
    QCOMPARE(f.window.CommonDialog1.Flags, 2);
    QCOMPARE(f.window.CommonDialog1.FilterIndex, 1);
    QVERIFY(!f.ui.button("cmdOsave")->isEnabled());

    // Enabled again by the next change of the tile, it writes at once again.
    f.ui.click("CmdKscope2");
    QVERIFY(f.ui.button("cmdOsave")->isEnabled());
    f.ui.choose("mcmdosave");
    QCOMPARE(QImage(a).convertToFormat(QImage::Format_RGB32), f.ui.tile());
    QVERIFY(f.fakes.messages.shown().isEmpty());
    QCOMPARE(QDir(f.dir.path()).entryList(QDir::Files), QStringList { "a.bmp" });
}

void tst_FileCommands::overwriteAfterSaveAsWritesAtOnce()
{
    MainWindowFixture f;
    const QString photo
        = testpictures::write(f.dir.path(), "photo.jpg", testpictures::gradient(64, 48), "jpg");
    f.ui.open(photo);
    f.ui.click("cmdKscope");
    const QString saved = f.path("tile.bmp");
    f.ui.saveAs(saved);
    f.ui.type("Text1", "50");
    f.ui.click("CmdSize");
    QVERIFY(f.ui.button("cmdOsave")->isEnabled());
    f.ui.click("cmdOsave");
    QVERIFY(f.fakes.messages.shown().isEmpty());
    QCOMPARE(QImage(saved).size(), QSize(50, 74));
    QCOMPARE(QImage(saved).convertToFormat(QImage::Format_RGB32), f.ui.tile());
}

void tst_FileCommands::overwriteNeverWritesOverAPhoto_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("format");
    QTest::newRow("jpeg") << "photo.jpg" << QByteArray("jpg");
    QTest::newRow("gif") << "drawing.gif" << QByteArray("gif");
    QTest::newRow("jpeg named .bmp") << "photo.bmp" << QByteArray("jpg");
}

void tst_FileCommands::overwriteNeverWritesOverAPhoto()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, format);
    MainWindowFixture f;
    const QString photo = testpictures::write(f.dir.path(), name, testpictures::gradient(64, 48), format);
    const QByteArray original = contents(photo);
    QVERIFY(!original.isEmpty());
    f.ui.open(photo);
    f.ui.click("cmdKscope");
    QStringList order;
    recordOrder(f, order);
    const QString saved = f.path("tile.bmp");
    f.fakes.dialogs.answer(saved);
    f.ui.click("cmdOsave");
    QCOMPARE(order, QStringList({ kNotBitmapSource, "save dialog" }));
    QCOMPARE(f.fakes.messages.last().title, kOverwriteTitle);
    QCOMPARE(contents(photo), original);
    QCOMPARE(QImage(saved).convertToFormat(QImage::Format_RGB32), f.ui.tile());
    QVERIFY(!f.ui.button("cmdOsave")->isEnabled());
}

void tst_FileCommands::overwriteIsDisabledAfterItRan()
{
    MainWindowFixture f;
    const QString photo
        = testpictures::write(f.dir.path(), "photo.jpg", testpictures::gradient(64, 48), "jpg");
    f.ui.open(photo);
    f.ui.click("cmdKscope");
    f.fakes.dialogs.cancelNext();
    f.ui.click("cmdOsave");
    QCOMPARE(f.fakes.messages.shown().size(), 1);
    QVERIFY(!f.ui.button("cmdOsave")->isEnabled());
    QVERIFY(!f.ui.action("mcmdosave")->isEnabled());
    QCOMPARE(QDir(f.dir.path()).entryList(QDir::Files), QStringList { "photo.jpg" });

    f.ui.paste({ "image/png" }, testpictures::gradient(20, 10));
    f.ui.click("cmdKscope");
    f.fakes.dialogs.cancelNext();
    f.ui.choose("mcmdosave");
    QCOMPARE(f.fakes.messages.last().text, kFromClipboard);
    QVERIFY(!f.ui.button("cmdOsave")->isEnabled());
}

void tst_FileCommands::overwriteWriteFailureIsReported()
{
    MainWindowFixture f;
    // A name so long that no temporary file can be made beside it: the write
    // fails however the tests are run, even with every file permission.
    f.window.CommonDialog1.MaxFileSize = 4096;
    const QString longName = QString(251, QLatin1Char('t')) + QStringLiteral(".bmp");
    const QString a = testpictures::write(f.dir.path(), longName, testpictures::gradient(30, 20), "bmp");
    QVERIFY(!a.isEmpty());
    const QByteArray original = contents(a);
    f.ui.open(a);
    f.ui.click("cmdKscope");
    f.ui.click("cmdOsave");
    QCOMPARE(f.fakes.messages.shown().size(), 1);
    QCOMPARE(f.fakes.messages.last().title, kSaveErrorTitle);
    QVERIFY(f.fakes.messages.last().text.contains(native(a)));
    QCOMPARE(contents(a), original);
    // No column applied: the overwrite is still there to try again.
    QVERIFY(f.ui.button("cmdOsave")->isEnabled());
    QCOMPARE(QDir(f.dir.path()).entryList(QDir::Files), QStringList { longName });
}

void tst_FileCommands::overwriteWithAFailedSaveAsAppliesNoColumn()
{
    MainWindowFixture f;
    f.ui.paste({ "image/png" }, testpictures::gradient(20, 10));
    f.ui.click("cmdKscope");
    f.fakes.dialogs.answer(f.path("missing/tile.bmp"));
    f.ui.click("cmdOsave");
    QCOMPARE(f.fakes.messages.texts().first(), kFromClipboard);
    QCOMPARE(f.fakes.messages.last().title, kSaveErrorTitle);
    QVERIFY(f.ui.button("cmdOsave")->isEnabled());
    QVERIFY(f.ui.label("LblFilename")->text().isEmpty());
}

QTEST_MAIN(tst_FileCommands)
#include "tst_filecommands.moc"
