// SPDX-License-Identifier: GPL-3.0-or-later
// The pipeline driver of the benchmarks: the steps it runs, and what it
// says of a picture it cannot read or a tile it cannot write.
#include "support/TestPictures.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

class tst_TessaloBench : public QObject {
    Q_OBJECT

private:
    QString path(const QString& name) const { return m_dir->filePath(name); }
    QString writeFile(const QString& name, const QByteArray& bytes) const
    {
        QFile f(path(name));
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            qFatal("cannot write the fixture %s", qPrintable(name));
        return f.fileName();
    }

    std::unique_ptr<QTemporaryDir> m_dir;

private slots:
    void initTestCase()
    {
        const QString base = qEnvironmentVariable("TESSALO_TEST_TMP", QDir::tempPath());
        QDir().mkpath(base);
        m_dir = std::make_unique<QTemporaryDir>(base + QStringLiteral("/tessalo-bench-XXXXXX"));
        QVERIFY(m_dir->isValid());
    }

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
        QTest::newRow("size out of range") << QStringList { "size", "9x40" } << 2 << QSize();
        QTest::newRow("size without WxH") << QStringList { "size" } << 2 << QSize();
    }

    void benchDriverRunsTheSteps()
    {
        QFETCH(QStringList, steps);
        QFETCH(int, status);
        QFETCH(QSize, tile);
        const QString in = writeFile(
            QStringLiteral("bench-in.jpg"), testpictures::encoded(testpictures::photoLike(640, 480), "jpg"));
        const QString out = path(QStringLiteral("bench-out.bmp"));
        QFile::remove(out);
        QProcess bench;
        bench.start(
            QStringLiteral(TESSALO_BINARY_DIR "/bench/tessalo-bench"), QStringList { in, out } + steps);
        QVERIFY(bench.waitForFinished(60000));
        QCOMPARE(bench.exitCode(), status);
        if (status != 0) {
            QVERIFY(!bench.readAllStandardError().trimmed().isEmpty());
            QVERIFY(!QFile::exists(out));
            return;
        }
        QCOMPARE(QImage(out).size(), tile);
    }

    void benchDriverReportsUnreadableAndUnwritable()
    {
        const QString bench = QStringLiteral(TESSALO_BINARY_DIR "/bench/tessalo-bench");
        const QString in = writeFile(
            QStringLiteral("bench-ok.jpg"), testpictures::encoded(testpictures::photoLike(64, 64), "jpg"));
        const QString notPicture = writeFile(QStringLiteral("bench-text.jpg"), QByteArray("hello"));
        QCOMPARE(QProcess::execute(bench, { notPicture, path(QStringLiteral("x.bmp")) }), 1);
        QCOMPARE(QProcess::execute(bench, { in, in + QStringLiteral("/no/such/folder.bmp") }), 3);
    }
};

QTEST_GUILESS_MAIN(tst_TessaloBench)
#include "tst_tessalobench.moc"
