// SPDX-License-Identifier: GPL-3.0-or-later
// Breaking a message into lines where Japanese text breaks.
#include "platform/MessageLines.h"

#include <QTest>

namespace {

// Every character one unit wide, half-width kana and Latin ones too: the
// widths below count characters.
int characters(const QString& text)
{
    // size() counts UTF-16 units. The characters used in the table each take one, so it equals the
    // number of characters.
    return static_cast<int>(text.size());
}

} // namespace

// One table and one check: every row gives a message, a width in characters and the exact lines
// expected from breakMessageLines().
class tst_MessageLines : public QObject {
    Q_OBJECT
private slots:
    void lines_data();
    void lines();
};

void tst_MessageLines::lines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    QTest::addColumn<QStringList>("lines");

    // 21 characters against a width of 30, so nothing is broken.
    QTest::newRow("a message that fits is kept whole")
        << QStringLiteral("10から100までの数字を指定してください") << 30
        << QStringList { QStringLiteral("10から100までの数字を指定してください") };
    // The first sentence is 25 characters long and the whole text 39. A full line would end at 35,
    // but the break goes back to the 。 at 25.
    QTest::newRow("after 。 rather than where the width ends")
        << QStringLiteral("この画像の元画像はビットマップ形式ではありません。名前を付けて保存してください")
        << 35
        << QStringList { QStringLiteral("この画像の元画像はビットマップ形式ではありません。"),
               QStringLiteral("名前を付けて保存してください") };
    QTest::newRow("after 。, the second sentence whole")
        << QStringLiteral("クリップボード上の画像を読み込めませんでした。画像が大きすぎるか、壊れています")
        << 38
        << QStringList { QStringLiteral("クリップボード上の画像を読み込めませんでした。"),
               QStringLiteral("画像が大きすぎるか、壊れています") };
    // The 、 is the 10th of 16 characters, within the width of 12 and past half of it.
    QTest::newRow("after 、 when no 。 fits")
        << QStringLiteral("画像が大きすぎるか、壊れています") << 12
        << QStringList { QStringLiteral("画像が大きすぎるか、"), QStringLiteral("壊れています") };
    // Breaking after the 、 would leave 2 characters on a line of 8, under half, so the line is
    // filled to 8 instead.
    QTest::newRow("not after a 、 that leaves the line less than half full")
        << QStringLiteral("あ、いいいいいいいいいいい") << 8
        << QStringList { QStringLiteral("あ、いいいいいい"), QStringLiteral("いいいいい") };
    // 14 characters at width 13 would leave a single い over. The first line gives up one more and
    // ends at 12.
    QTest::newRow("by width, never one character alone on the last line")
        << QStringLiteral("名前を付けて保存してください") << 13
        << QStringList { QStringLiteral("名前を付けて保存してくだ"), QStringLiteral("さい") };
    // A full line of 14 would end after セ and start the next with ッ, so the break moves back to
    // 13.
    QTest::newRow("never before a small kana")
        << QStringLiteral("アイウエオカキクケコサシスセッタチツ") << 14
        << QStringList { QStringLiteral("アイウエオカキクケコサシス"), QStringLiteral("セッタチツ") };
    // Width 8 would put ｰ at the start of a line, and 7 would do so with the voiced mark. Only
    // after the 6th character do ﾃ, its mark and ｰ stay together.
    QTest::newRow("never before a voiced mark or a prolonged sound mark") << QStringLiteral(
        "ｼｽﾃﾑ情報ﾃﾞｰﾀです") << 8 << QStringList { QStringLiteral("ｼｽﾃﾑ情報"), QStringLiteral("ﾃﾞｰﾀです") };
    QTest::newRow("never before a closing mark")
        << QStringLiteral("あいうえお」かきく") << 5
        << QStringList { QStringLiteral("あいうえ"), QStringLiteral("お」かきく") };
    // Width 7 ends inside 100 and 6 right after the bracket, so the break falls back to 5.
    QTest::newRow("never after an opening bracket, nor inside a number")
        << QStringLiteral("あいうえお「100」から") << 7
        << QStringList { QStringLiteral("あいうえお"), QStringLiteral("「100」から") };
    QTest::newRow("a path too wide for a line ends after a folder")
        << QStringLiteral("「/home/user/pictures/tile.bmp」に保存できませんでした。") << 20
        << QStringList { QStringLiteral("「/home/user/"), QStringLiteral("pictures/tile.bmp」に"),
               QStringLiteral("保存できませんでした。") };
    // Where the line would end inside a word, it ends after the last
    // particle or before the last opening bracket of its second half.
    QTest::newRow("after a particle, not inside 装置")
        << QStringLiteral(
               "「/home/user/pipe」に保存できませんでした。\n"
               "「/home/user/pipe」は通常のファイルではありません（パイプや装置などには読み書きしません）。")
        << 38
        << QStringList { QStringLiteral("「/home/user/pipe」に保存できませんでした。"),
               QStringLiteral("「/home/user/pipe」は通常のファイルではありません（パイプや"),
               QStringLiteral("装置などには読み書きしません）。") };
    // The bracket is the 33rd character. A full line of 34 would end inside パイプ, so the line stops
    // at 32.
    QTest::newRow("before an opening bracket")
        << QStringLiteral(
               "「/home/user/pipe」は通常のファイルではありません（パイプや装置などには読み書きしません）。")
        << 34
        << QStringList { QStringLiteral("「/home/user/pipe」は通常のファイルではありません"),
               QStringLiteral("（パイプや装置などには読み書きしません）。") };
    const QString wallpaper
        = QStringLiteral("壁紙のファイル「/home/user/.local/share/Tessalo/"
                         "万華鏡.bmp」を書き込めませんでした。壁紙は変更されていません。");
    QTest::newRow("after a particle, not inside ませんでした")
        << wallpaper << 57
        << QStringList { QStringLiteral("壁紙のファイル「/home/user/.local/share/Tessalo/万華鏡.bmp」を"),
               QStringLiteral("書き込めませんでした。壁紙は変更されていません。") };
    // The first line ends at 26, since the next folder's slash is only at 40. The second stops at
    // 23, after を, because the sentence's end at 34 is past 31.
    QTest::newRow("after a folder, then after a particle")
        << wallpaper << 31
        << QStringList { QStringLiteral("壁紙のファイル「/home/user/.local/"),
               QStringLiteral("share/Tessalo/万華鏡.bmp」を"),
               QStringLiteral("書き込めませんでした。壁紙は変更されていません。") };
    QTest::newRow("a run with no place to break is cut where it must be")
        << QStringLiteral("abcdefghijkl") << 5
        << QStringList { QStringLiteral("abcde"), QStringLiteral("fghij"), QStringLiteral("kl") };
    // The two parts make 24 characters and would fit on one line of 30; only the line feed parts
    // them. It does not appear in the result.
    QTest::newRow("the message's own line feeds stay")
        << QStringLiteral("保存できませんでした。\n書き込みの許可がありません") << 30
        << QStringList { QStringLiteral("保存できませんでした。"),
               QStringLiteral("書き込みの許可がありません") };
}

void tst_MessageLines::lines()
{
    QFETCH(QString, text);
    QFETCH(int, width);
    QFETCH(QStringList, lines);
    // The width is measured by the function passed in, so the expected breaks depend on no font.
    const QStringList got = platform::breakMessageLines(text, width, characters);
    QCOMPARE(got, lines);
    // Joined again, the lines must give the message without its line feeds. This catches a lost or
    // doubled character even if a row's expected lines had the same slip.
    QCOMPARE(got.join(QString()), QString(text).remove(QLatin1Char('\n')));
}

// No application object is needed, as the function works on strings and the measure it is given.
QTEST_APPLESS_MAIN(tst_MessageLines)
#include "tst_messagelines.moc"
