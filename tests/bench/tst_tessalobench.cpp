// SPDX-License-Identifier: GPL-3.0-or-later
// The pipeline driver of the benchmarks: the steps it runs, and what it
// says of a picture it cannot read or a tile it cannot write.
#include "support/TestFiles.h"
#include "support/TestPictures.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QtTest>

// Runs the built tessalo-bench program as a separate process and judges it by its exit code, its
// error output and the bitmap it leaves. A table of step lists feeds one test, which writes a
// JPEG, passes input, output and steps in that order, and compares the tile's size. Another test
// covers exit codes 1 and 3. Both keep their files in one shared folder.
class tst_TessaloBench : public QObject {
    Q_OBJECT

private:
    testfiles::TestFolder m_folder { QStringLiteral("tessalo-bench") };

private slots:
    void benchDriverRunsTheSteps_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<int>("status");
        QTest::addColumn<QSize>("tile");
        QTest::newRow("kaleidoscope by default") << QStringList {} << 0 << QSize(100, 74);
        QTest::newRow("size change") << QStringList { "kaleidoscope", "size", "73x40" } << 0 << QSize(73, 40);
        QTest::newRow("half and undo")
            << QStringList { "kaleidoscope", "half", "half", "undo" } << 0 << QSize(100, 74);
        QTest::newRow("unknown step") << QStringList { "mirror" } << 2 << QSize();
        // Height 40 passes in the 73x40 row, so the width of 9 is what gets refused here.
        QTest::newRow("size out of range") << QStringList { "size", "9x40" } << 2 << QSize();
        QTest::newRow("size without WxH") << QStringList { "size" } << 2 << QSize();
    }

    void benchDriverRunsTheSteps()
    {
        QFETCH(QStringList, steps);
        QFETCH(int, status);
        QFETCH(QSize, tile);
        const QString in = m_folder.write(
            QStringLiteral("bench-in.jpg"), testpictures::encoded(testpictures::photoLike(640, 480), "jpg"));
        const QString out = m_folder.filePath(QStringLiteral("bench-out.bmp"));
        // Rows share this output name; a bitmap left by an earlier row would break the check that
        // a refused run writes nothing.
        QFile::remove(out);
        QProcess bench;
        bench.start(
            QStringLiteral(TESSALO_BINARY_DIR "/bench/tessalo-bench"), QStringList { in, out } + steps);
        // Also false when the program could not be started, so no exit code is read from a run
        // that never was.
        QVERIFY(bench.waitForFinished(60000));
        QCOMPARE(bench.exitCode(), status);
        if (status != 0) {
            QVERIFY(!bench.readAllStandardError().trimmed().isEmpty());
            QVERIFY(!QFile::exists(out));
            return;
        }
        // A missing or unreadable bitmap loads as a null image of size 0x0 and fails here too.
        QCOMPARE(QImage(out).size(), tile);
    }

    void benchDriverReportsUnreadableAndUnwritable()
    {
        const QString bench = QStringLiteral(TESSALO_BINARY_DIR "/bench/tessalo-bench");
        const QString in = m_folder.write(
            QStringLiteral("bench-ok.jpg"), testpictures::encoded(testpictures::photoLike(64, 64), "jpg"));
        const QString notPicture = m_folder.write(QStringLiteral("bench-text.jpg"), QByteArray("hello"));
        QCOMPARE(QProcess::execute(bench, { notPicture, m_folder.filePath(QStringLiteral("x.bmp")) }), 1);
        // The input is a plain file, so no path below it can be created, even by root.
        QCOMPARE(QProcess::execute(bench, { in, in + QStringLiteral("/no/such/folder.bmp") }), 3);
    }
};

QTEST_GUILESS_MAIN(tst_TessaloBench)
#include "tst_tessalobench.moc"
