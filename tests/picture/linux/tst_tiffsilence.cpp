// SPDX-License-Identifier: GPL-3.0-or-later
// What the TIFF reader leaves on the standard error, seen from a process of
// its own, the pipeline driver. Linux only: under wine the standard error
// also carries wine's own lines.
#include "support/TestFiles.h"
#include "support/TestPictures.h"
#include "support/TestTiff.h"

#include <QProcess>
#include <QtTest>

class tst_TiffSilence : public QObject {
    Q_OBJECT

private:
    testfiles::TestFolder m_folder { QStringLiteral("tiffsilence") };

private slots:
    // libtiff's warnings and errors never reach the standard error: a
    // picture it warns about is read in silence, a broken one is refused
    // with the one-line reason alone.
    void tiffIsReadInSilence()
    {
        const QString bench = QStringLiteral(TESSALO_BINARY_DIR "/bench/tessalo-bench");
        const QByteArray good = testpictures::encoded(testpictures::photoLike(64, 48), "tiff");
        const struct {
            QString name;
            QByteArray bytes;
            int status;
        } cases[] = { { QStringLiteral("warned.tif"), testtiff::warnedAbout(), 0 },
            { QStringLiteral("cut.tif"), good.left(good.size() / 2), 1 } };
        for (const auto& c : cases) {
            const QString in = testpictures::writeBytes(m_folder.path(), c.name, c.bytes);
            QVERIFY(!in.isEmpty());
            QProcess run;
            run.start(bench, { in, m_folder.filePath(QStringLiteral("silent.bmp")) });
            QVERIFY(run.waitForFinished(60000));
            QCOMPARE(run.exitCode(), c.status);
            const QString said = QString::fromUtf8(run.readAllStandardError());
            const QString expected = c.status == 0
                ? QString()
                : QStringLiteral("tessalo-bench: %1: ファイルが壊れているか、途中で切れています。\n").arg(in);
            QCOMPARE(said, expected);
        }
    }
};

QTEST_GUILESS_MAIN(tst_TiffSilence)
#include "tst_tiffsilence.moc"
