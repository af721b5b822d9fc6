// SPDX-License-Identifier: GPL-3.0-or-later
// A picture that takes long to read (a large file, a slow disk, a clipboard
// owner that takes its time), held at the fakes' gate: meanwhile the window
// paints, shows the wait cursor and takes no input, so no other command can
// start; once the read is done the command goes on as ever. Closing the
// window during a read drops its picture.
#include "support/MainWindowFixture.h"
#include "support/TestPictures.h"
#include "support/WindowSnapshot.h"
#include "ui/BackgroundRead.h"
#include "ui/CommandLine.h"
#include "ui/SurfaceView.h"

#include <QApplication>
#include <QCursor>
#include <QDragEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <new>
#include <thread>

namespace {

// Counts the paint events a widget gets.
class PaintCount : public QObject {
public:
    explicit PaintCount(QWidget* widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

bool waitCursorShown()
{
    const QCursor* cursor = QGuiApplication::overrideCursor();
    return cursor && cursor->shape() == Qt::WaitCursor;
}

// Whether a file dragged over `target` is taken.
bool dragTaken(QWidget* target, const QString& file)
{
    QMimeData data;
    data.setUrls({ QUrl::fromLocalFile(file) });
    QDragEnterEvent enter(target->rect().center(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    return enter.isAccepted();
}

// Returns once everything queued so far has run.
bool queuedWorkDone(QObject* context)
{
    bool ran = false;
    QTimer::singleShot(0, context, [&ran] { ran = true; });
    return QTest::qWaitFor([&ran] { return ran; }, 60000);
}

enum class Way { Dialog, CommandLine, Drop, Paste, CopiedFile };

// Starts bringing `file` in by `way` (a paste brings in `pasted`) and
// returns at once, the read held at the gate.
void startBringingIn(MainWindowFixture& f, Way way, const QString& file, const QImage& pasted)
{
    switch (way) {
    case Way::Dialog:
        f.fakes.dialogs.answer(file);
        f.ui.clickOnly("cmdLoad");
        break;
    case Way::CommandLine:
        f.window.openPictureFile(CommandLine::picturePath({ file }));
        break;
    case Way::Drop: {
        QMimeData data;
        data.setUrls({ QUrl::fromLocalFile(file) });
        QDropEvent drop(
            f.window.picMain->rect().center(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QVERIFY(dragTaken(f.window.picMain, file));
        QApplication::sendEvent(f.window.picMain, &drop);
        QVERIFY(drop.isAccepted());
        break;
    }
    case Way::Paste:
        f.fakes.clipboard.setFormats({ "image/png" });
        f.fakes.clipboard.setImage(pasted);
        f.ui.clickOnly("CmdPaste");
        break;
    case Way::CopiedFile:
        f.fakes.clipboard.setFormats({ "text/uri-list" });
        f.fakes.clipboard.setData("text/uri-list", QUrl::fromLocalFile(file).toEncoded());
        f.fakes.clipboard.setImage(QImage());
        f.ui.clickOnly("CmdPaste");
        break;
    }
}

} // namespace

class tst_LongReads : public QObject {
    Q_OBJECT
private slots:
    void windowLivesWhileAPictureIsRead_data();
    void windowLivesWhileAPictureIsRead();
    void closingDuringAReadDropsItsPicture();
    void aReadThatRunsOutOfMemorySaysSo();
    void oneReadAtATime();
};

void tst_LongReads::windowLivesWhileAPictureIsRead_data()
{
    QTest::addColumn<Way>("way");
    QTest::addColumn<QString>("label"); // "file" or "" after the import
    QTest::newRow("open dialog") << Way::Dialog << "file";
    QTest::newRow("command line") << Way::CommandLine << "file";
    QTest::newRow("dropped file") << Way::Drop << "file";
    QTest::newRow("paste") << Way::Paste << "";
    QTest::newRow("copied file") << Way::CopiedFile << "file";
}

void tst_LongReads::windowLivesWhileAPictureIsRead()
{
    QFETCH(Way, way);
    QFETCH(QString, label);
    MainWindowFixture f;
    const QString first
        = testpictures::write(f.dir.path(), "first.bmp", testpictures::gradient(30, 20), "bmp");
    const QString file = testpictures::write(f.dir.path(), "long.bmp", testpictures::gradient(40, 40), "bmp");
    f.ui.open(first);
    f.ui.click("cmdKscope"); // the size fields take typing
    const WindowSnapshot before = WindowSnapshot::of(f);
    const int formatRequests = f.fakes.clipboard.formatRequests();
    const qsizetype dialogRequests = f.fakes.dialogs.requests().size();

    // A failed check leaves no read behind.
    const auto letGo = qScopeGuard([&f] { f.fakes.gate.openAndFinish(); });
    f.fakes.gate.shut();
    startBringingIn(f, way, file, testpictures::solid(40, 40, Qt::red));
    QTRY_COMPARE_WITH_TIMEOUT(f.fakes.gate.holding(), 1, 60000);
    QVERIFY(f.window.isReading());
    QVERIFY(waitCursorShown());

    // The window paints.
    PaintCount paints(f.window.picMain);
    f.window.picMain->update();
    QTRY_VERIFY_WITH_TIMEOUT(paints.count > 0, 60000);

    // No input reaches it: buttons, keys, menus, the size fields, drops.
    for (const char* button : { "cmdLoad", "CmdPaste", "cmdKscope", "CmdKscope2", "cmdSave", "cmdEnd" })
        QTest::mouseClick(f.ui.button(button), Qt::LeftButton);
    QTest::keyClick(&f.window, Qt::Key_F, Qt::AltModifier);
    QTest::mouseClick(f.window.menuBar(), Qt::LeftButton, {},
        f.window.menuBar()->actionGeometry(f.window.mFile1->menuAction()).center());
    QTest::keyClicks(f.ui.field("Text1"), "37");
    QVERIFY(!dragTaken(f.window.picMain, file));
    QVERIFY(queuedWorkDone(&f.window));
    QVERIFY(!QApplication::activePopupWidget());
    QCOMPARE(f.fakes.dialogs.requests().size(), dialogRequests + (way == Way::Dialog ? 1 : 0));
    QCOMPARE(f.fakes.endRequests, 0);
    QCOMPARE(f.fakes.clipboard.formatRequests(), formatRequests + (way >= Way::Paste ? 1 : 0));
    // Nothing changed meanwhile, and every control shows the state it had.
    QCOMPARE(WindowSnapshot::of(f), before);

    f.fakes.gate.open();
    QTRY_VERIFY_WITH_TIMEOUT(!f.window.isReading(), 60000);
    QVERIFY(!QGuiApplication::overrideCursor());
    QCOMPARE(f.ui.fields(), QStringLiteral("80 x 80"));
    QCOMPARE(f.ui.label("LblFilename")->text(), label == "file" ? QDir::toNativeSeparators(file) : QString());
    QVERIFY(f.fakes.messages.shown().isEmpty());
    // And it takes input again.
    const QImage imported = f.ui.tile();
    f.ui.click("cmdKscope");
    QVERIFY(f.ui.tile() != imported);
}

void tst_LongReads::closingDuringAReadDropsItsPicture()
{
    MainWindowFixture f;
    const QString file = testpictures::write(f.dir.path(), "long.bmp", testpictures::gradient(40, 40), "bmp");
    const WindowSnapshot before = WindowSnapshot::of(f);
    const auto letGo = qScopeGuard([&f] { f.fakes.gate.openAndFinish(); });
    f.fakes.gate.shut();
    f.window.openPictureFile(file);
    QTRY_COMPARE_WITH_TIMEOUT(f.fakes.gate.holding(), 1, 60000);
    // The close is not held up by the read, which cannot be stopped.
    QVERIFY(f.window.close());
    QVERIFY(!f.window.isVisible());
    QVERIFY(!f.window.isReading());
    QVERIFY(!QGuiApplication::overrideCursor());
    QVERIFY(BackgroundRead::anyThreadRunning());

    QVERIFY(f.fakes.gate.openAndFinish());
    QVERIFY(queuedWorkDone(&f.window));
    QCOMPARE(WindowSnapshot::of(f), before);
    QVERIFY(f.fakes.messages.shown().isEmpty());
}

void tst_LongReads::aReadThatRunsOutOfMemorySaysSo()
{
    MainWindowFixture f;
    f.fakes.readPictureFile = [](const QString&, const platform::PictureReadOptions&,
                                  QString*) -> std::optional<tile::Picture> { throw std::bad_alloc(); };
    const QString file = testpictures::write(f.dir.path(), "huge.bmp", testpictures::gradient(40, 40), "bmp");
    f.ui.open(file);
    QCOMPARE(f.fakes.messages.shown().size(), 1);
    QVERIFY(f.fakes.messages.last().text.startsWith(
        QStringLiteral("「%1」を画像として読み込めませんでした。\n").arg(QDir::toNativeSeparators(file))));
    QCOMPARE(f.ui.fields(), QStringLiteral(" x "));
}

void tst_LongReads::oneReadAtATime()
{
    BackgroundRead reads;
    std::atomic<bool> go { false };
    int result = 0;
    QVERIFY(reads.start<int>(
        [&go] {
            while (!go)
                std::this_thread::yield();
            return 7;
        },
        [&result](int r) { result = r; }));
    QVERIFY(reads.running());
    QVERIFY(!reads.start<int>([] { return 1; }, [&result](int r) { result = r; }));
    go = true;
    QTRY_VERIFY_WITH_TIMEOUT(!reads.running(), 60000);
    QCOMPARE(result, 7);
    // A read that throws gives the default result.
    result = -1;
    QVERIFY(reads.start<int>([]() -> int { throw 1; }, [&result](int r) { result = r; }));
    QTRY_VERIFY_WITH_TIMEOUT(!reads.running(), 60000);
    QCOMPARE(result, 0);
}

QTEST_MAIN(tst_LongReads)
#include "tst_longreads.moc"
