// SPDX-License-Identifier: GPL-3.0-or-later
// The file commands on a disk that cannot take what they write: a limit on
// the size of files a process may write, which Linux sets for one process.
#include "support/FileSizeLimit.h"
#include "support/MainWindowFixture.h"
#include "support/TestFiles.h"
#include "support/TestPictures.h"

#include <QDir>
#include <QPushButton>
#include <QTest>

using testfiles::contents;

class tst_FileCommandLimits : public QObject {
    Q_OBJECT
private slots:
    void overwriteWriteFailureIsReported();
};

void tst_FileCommandLimits::overwriteWriteFailureIsReported()
{
    MainWindowFixture f;
    f.window.CommonDialog1.MaxFileSize = 4096;
    const QString a = testpictures::write(f.dir.path(), "a.bmp", testpictures::gradient(30, 20), "bmp");
    QVERIFY(!a.isEmpty());
    const QByteArray original = contents(a);
    f.ui.open(a);
    f.ui.click("cmdKscope");
    {
        // Files may grow to 4 KiB only while the overwrite runs: the tile's
        // 7 KiB fail part-way through.
        const testfiles::FileSizeLimit limit(4096);
        QVERIFY(limit.isSet());
        f.ui.click("cmdOsave");
    }
    QCOMPARE(f.fakes.messages.shown().size(), 1);
    QCOMPARE(f.fakes.messages.last().title, QStringLiteral("保存エラー"));
    QVERIFY(f.fakes.messages.last().text.contains(a));
    QVERIFY(f.fakes.messages.last().text.contains(QStringLiteral("ファイルが大きすぎます")));
    QCOMPARE(contents(a), original);
    // No column applied: the overwrite is still there to try again.
    QVERIFY(f.ui.button("cmdOsave")->isEnabled());
    QCOMPARE(
        QDir(f.dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList { QStringLiteral("a.bmp") });
}

QTEST_MAIN(tst_FileCommandLimits)
#include "tst_filecommandlimits.moc"
