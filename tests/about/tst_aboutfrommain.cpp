// SPDX-License-Identifier: GPL-3.0-or-later
// The help and version windows as the main window opens them, and the end of
// the program while they are open.
#include "about/HelpBrowser.h"
#include "about/HelpWindow.h"
#include "about/frmAbout.h"
#include "support/EventLoopTurns.h"
#include "support/FakeClipboard.h"
#include "support/RecordingProgramLauncher.h"
#include "support/ScriptedFileDialog.h"
#include "support/ScriptedMessageBox.h"
#include "ui/frmMain.h"

#include <QAction>
#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

QString helpFolder()
{
    return QStringLiteral(TESSALO_SOURCE_DIR "/help");
}

int openVersionWindows()
{
    int count = 0;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<frmAbout*>(widget) && widget->isVisible())
            ++count;
    }
    return count;
}

// A main window on the real help viewer; everything else is scripted. Ending
// the program leaves the event loop, as in the program.
struct Program {
    ScriptedMessageBox messages;
    ScriptedFileDialog dialogs;
    FakeClipboard clipboard;
    RecordingProgramLauncher launcher;
    HelpWindow help { messages, { helpFolder() } };
    std::unique_ptr<frmMain> window
        = std::make_unique<frmMain>(frmMain::Services { messages, dialogs, clipboard, help, launcher });

    void choose(const char* name) { window->findChild<QAction*>(QLatin1String(name))->trigger(); }
};

// Runs the program's event loop with `step` as its first event; returns its
// exit code, or 1 when it is still running after a minute (a limit that only
// ends a loop that would run for ever).
int runProgram(const std::function<void()>& step)
{
    QTimer::singleShot(0, qApp, step);
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, qApp, [] { QCoreApplication::exit(1); });
    watchdog.start(60000);
    return QCoreApplication::exec();
}

} // namespace

class tst_AboutFromMain : public QObject {
    Q_OBJECT
private slots:
    void helpMenuOpensTheHelpAtItsContents();
    void versionMenuTwiceGivesOneWindow();
    void endButtonEndsWithTheVersionWindowOpen();
    void closingTheMainWindowLeavesTheVersionWindowRunning();
};

void tst_AboutFromMain::helpMenuOpensTheHelpAtItsContents()
{
    Program program;
    program.window->show();
    program.choose("mkHelp");
    QVERIFY(program.messages.shown().isEmpty());
    QVERIFY(program.help.isVisible());
    QCOMPARE(program.help.browser()->source().fragment(), QStringLiteral("contents"));
    QCOMPARE(program.help.browser()->documentTitle(), QStringLiteral("「Tessalo」ヘルプ"));
}

void tst_AboutFromMain::versionMenuTwiceGivesOneWindow()
{
    Program program;
    program.window->show();
    program.choose("mVer");
    program.choose("mVer");
    QCOMPARE(openVersionWindows(), 1);
    QPointer<frmAbout> about = program.window->versionWindow();
    QVERIFY(about);
    QCOMPARE(about->windowTitle(), QStringLiteral("Tessaloのﾊﾞｰｼﾞｮﾝ情報"));
    about->cmdOK->click();
    QTRY_VERIFY_WITH_TIMEOUT(about.isNull(), 60000);
    program.choose("mVer");
    QCOMPARE(openVersionWindows(), 1);
}

void tst_AboutFromMain::endButtonEndsWithTheVersionWindowOpen()
{
    Program program;
    program.window->show();
    program.choose("mVer");
    program.choose("mkHelp");
    QPointer<frmAbout> about = program.window->versionWindow();
    QVERIFY(about && about->isVisible());

    QCOMPARE(runProgram([&] { program.window->cmdEnd->click(); }), 0);
    // The program's windows go with the main window.
    program.window.reset();
    QVERIFY(about.isNull());
}

void tst_AboutFromMain::closingTheMainWindowLeavesTheVersionWindowRunning()
{
    Program program;
    program.window->show();
    program.choose("mVer");
    program.choose("mkHelp");
    QPointer<frmAbout> about = program.window->versionWindow();
    QVERIFY(about);

    QuitWatch quit;
    bool versionWindowStayed = false;
    QCOMPARE(runProgram([&] {
        program.window->close();
        // Still running once what the close queued has been handled: the
        // version window is open, the help does not count.
        afterLoopTurns(about, 3, [&] {
            versionWindowStayed = about->isVisible() && !quit.asked;
            // The user comes back to the version window and presses Esc.
            about->activateWindow();
            if (QTest::qWaitForWindowActive(about, 60000))
                QTest::keyClick(about->cmdOK, Qt::Key_Escape);
        });
    }),
        0);
    QVERIFY(versionWindowStayed);
}

QTEST_MAIN(tst_AboutFromMain)
#include "tst_aboutfrommain.moc"
