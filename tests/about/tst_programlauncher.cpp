// SPDX-License-Identifier: GPL-3.0-or-later
// The real program launcher: programs start detached, their arguments reach
// them untouched, and a program that cannot start is reported.
#include "platform/QtProgramLauncher.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

class tst_ProgramLauncher : public QObject {
    Q_OBJECT
private slots:
    void startsAProgram();
    void argumentsReachTheProgramAsTheyAre();
    void reportsWhatCannotStart_data();
    void reportsWhatCannotStart();
};

void tst_ProgramLauncher::startsAProgram()
{
#ifdef Q_OS_WIN
    const QString program = QStandardPaths::findExecutable(QStringLiteral("hostname"));
#else
    const QString program = QStandardPaths::findExecutable(QStringLiteral("true"));
#endif
    QVERIFY(!program.isEmpty());
    platform::QtProgramLauncher launcher;
    QVERIFY(launcher.startDetached(program));
}

void tst_ProgramLauncher::argumentsReachTheProgramAsTheyAre()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
#ifdef Q_OS_WIN
    // reg.exe writes the file it is given. Read by cmd, this would run a second command.
    const QString name = QStringLiteral("a b&echo c;d %PATH%");
    const QString program = QStandardPaths::findExecutable(QStringLiteral("reg"));
    QVERIFY(!program.isEmpty());
    const QStringList arguments { QStringLiteral("export"), QStringLiteral("HKCU\\Control Panel\\Desktop"),
        QDir::toNativeSeparators(dir.filePath(name)), QStringLiteral("/y") };
#else
    // Read by a shell, this would make two files, "a b" and "c".
    const QString name = QStringLiteral("a b;touch c $(touch d)");
    const QString program = QStandardPaths::findExecutable(QStringLiteral("touch"));
    QVERIFY(!program.isEmpty());
    const QStringList arguments { dir.filePath(name) };
#endif
    platform::QtProgramLauncher launcher;
    QVERIFY(launcher.startDetached(program, arguments));
    // A started process may take its time on a loaded machine.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(dir.filePath(name)), 60000);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList { name });
}

void tst_ProgramLauncher::reportsWhatCannotStart_data()
{
    QTest::addColumn<QString>("program");
    QTest::newRow("empty") << QString();
    QTest::newRow("missing") << QStringLiteral("/nonexistent/tessalo-sysinfo");
    QTest::newRow("a folder") << QDir::tempPath();
}

void tst_ProgramLauncher::reportsWhatCannotStart()
{
    QFETCH(QString, program);
    platform::QtProgramLauncher launcher;
    QVERIFY(!launcher.startDetached(program));
}

QTEST_GUILESS_MAIN(tst_ProgramLauncher)
#include "tst_programlauncher.moc"
