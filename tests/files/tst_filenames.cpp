// SPDX-License-Identifier: GPL-3.0-or-later
// File names as the system keeps them: bytes, which need not be UTF-8.
#include "files/FileNames.h"

#include <QtTest>

class tst_FileNames : public QObject {
    Q_OBJECT

private slots:
    // Every byte string comes back whole; valid UTF-8 reads as text.
    void fileNamesKeepTheirBytes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text"); // what the name reads as, when it is UTF-8
        QTest::newRow("ASCII") << QByteArray("/pictures/a b.png") << QStringLiteral("/pictures/a b.png");
        QTest::newRow("Japanese") << QByteArray("写真/壁紙.bmp") << QStringLiteral("写真/壁紙.bmp");
        QTest::newRow("beyond the BMP") << QByteArray("\xF0\x9F\x96\xBC.png") << QStringLiteral("🖼.png");
        QTest::newRow("Latin-1") << QByteArray("caf\xE9.png") << QString();
        QTest::newRow("stray bytes") << QByteArray("bad\xFF\xFE.png") << QString();
        QTest::newRow("cut short") << QByteArray("\xE5\x86") << QString();
        QTest::newRow("overlong slash") << QByteArray("a\xC0\xAF") + "b" << QString();
        QTest::newRow("encoded surrogate") << QByteArray("\xED\xB2\x80") << QString();
        QTest::newRow("past U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << QString();
        QTest::newRow("Shift-JIS") << QByteArray("\x8E\xCA\x90\x5E.jpg") << QString();
    }

    void fileNamesKeepTheirBytes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        const QString name = files::fileNameFromBytes(bytes);
        QCOMPARE(files::fileNameBytes(name), bytes);
        if (!text.isEmpty())
            QCOMPARE(name, text);
        else
            QVERIFY(!name.contains(QChar::ReplacementCharacter));
    }
};

QTEST_GUILESS_MAIN(tst_FileNames)
#include "tst_filenames.moc"
