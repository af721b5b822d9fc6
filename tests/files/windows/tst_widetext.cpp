// SPDX-License-Identifier: GPL-3.0-or-later
// Texts and paths for the system's wide calls: UTF-8 to UTF-16 and back as
// the Windows API functions pass their texts, and the path form the file
// calls take, long paths and names Windows keeps but UTF-8 cannot hold
// included.
#include "files/windows/WideText.h"

#include <QTest>

#include <string>

namespace {

// The UTF-16 units, for a readable comparison.
QString units(const std::wstring& wide)
{
    return QString::fromStdWString(wide);
}

} // namespace

class tst_WideText : public QObject {
    Q_OBJECT
private slots:
    void toWide_data();
    void toWide();
    void toUtf8_data();
    void toUtf8();
    void widePath_data();
    void widePath();
};

void tst_WideText::toWide_data()
{
    QTest::addColumn<QByteArray>("utf8");
    QTest::addColumn<QString>("wide");
    QTest::newRow("empty") << QByteArray("") << QString();
    QTest::newRow("ASCII") << QByteArray("TileWallpaper") << QStringLiteral("TileWallpaper");
    QTest::newRow("Japanese") << QByteArray("万華鏡") << QStringLiteral("万華鏡");
    QTest::newRow("beyond the BMP") << QByteArray("\xF0\x9F\x98\x80") << QString::fromUcs4(U"\U0001F600", 1);
    QTest::newRow("ends at the NUL") << QByteArray("ab\0cd", 5) << QStringLiteral("ab");
    QTest::newRow("not UTF-8") << QByteArray("a\xFF"
                                             "b")
                               << QStringLiteral("a\uFFFDb");
    QTest::newRow("cut short") << QByteArray("a\xE4\xB8") << QStringLiteral("a\uFFFD");
}

void tst_WideText::toWide()
{
    QFETCH(QByteArray, utf8);
    QFETCH(QString, wide);
    QCOMPARE(units(files::toWide(utf8.constData())), wide);
}

void tst_WideText::toUtf8_data()
{
    QTest::addColumn<QString>("wide");
    QTest::addColumn<QByteArray>("utf8");
    QTest::newRow("empty") << QString() << QByteArray();
    QTest::newRow("Japanese") << QStringLiteral("C:\\ユーザー\\万華鏡.bmp")
                              << QStringLiteral("C:\\ユーザー\\万華鏡.bmp").toUtf8();
    QTest::newRow("surrogate pair") << QString::fromUcs4(U"\U0001F600", 1) << QByteArray("\xF0\x9F\x98\x80");
    QTest::newRow("unpaired surrogate") << QString(QChar(0xD800)) + QLatin1Char('a')
                                        << QByteArray("\xEF\xBF\xBD"
                                                      "a");
    QTest::newRow("a NUL inside") << QString::fromUtf16(u"a\0b", 3) << QByteArray("a\0b", 3);
}

void tst_WideText::toUtf8()
{
    QFETCH(QString, wide);
    QFETCH(QByteArray, utf8);
    const std::string bytes = files::toUtf8(wide.toStdWString());
    QCOMPARE(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())), utf8);
}

void tst_WideText::widePath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("wide");
    // The longest path that stays in the short form, and one more.
    const QString folder = QStringLiteral("C:/") + QString(200, QLatin1Char('f'));
    const QString shortest = folder + QLatin1Char('/') + QString(43, QLatin1Char('n'));
    const QString longer = shortest + QLatin1Char('n');
    QTest::newRow("short") << QStringLiteral("C:/a/../b/万華鏡.bmp") << QStringLiteral("C:\\b\\万華鏡.bmp");
    QTest::newRow("247 characters") << shortest
                                    << QString(shortest).replace(QLatin1Char('/'), QLatin1Char('\\'));
    QTest::newRow("248 characters") << longer
                                    << QStringLiteral("\\\\?\\")
            + QString(longer).replace(QLatin1Char('/'), QLatin1Char('\\'));
    QTest::newRow("a long share") << QStringLiteral("//server/share/") + QString(250, QLatin1Char('n'))
                                  << QStringLiteral("\\\\?\\UNC\\server\\share\\")
            + QString(250, QLatin1Char('n'));
    // Windows keeps such a name; it must reach the system as it is.
    const QString lone = QStringLiteral("C:/a/") + QChar(0xDC00) + QStringLiteral(".bmp");
    QTest::newRow("unpaired surrogate") << lone << QString(lone).replace(QLatin1Char('/'), QLatin1Char('\\'));
}

void tst_WideText::widePath()
{
    QFETCH(QString, path);
    QFETCH(QString, wide);
    const std::wstring result = files::widePath(path);
    QCOMPARE(units(result), wide);
    // The units themselves, not a conversion that would mend them.
    QCOMPARE(result.size(), static_cast<std::size_t>(wide.size()));
}

QTEST_GUILESS_MAIN(tst_WideText)
#include "tst_widetext.moc"
