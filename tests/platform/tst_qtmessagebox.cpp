// SPDX-License-Identifier: GPL-3.0-or-later
// The real message box, as it is built before it is shown.
#include "platform/QtMessageBox.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

// Checks the message boxes that platform::QtMessageBox::create returns, mostly by reading their
// properties before they are shown. Only the last case shows its box, to see that Qt's own label
// keeps the line breaks already in the text. That case runs once for each row of its data
// function, a row being a message and the lines expected of it. QTEST_MAIN supplies the
// QApplication that widgets need.
class tst_QtMessageBox : public QObject {
    Q_OBJECT
private slots:
    void oneOkButtonTextAndTitle();
    void noTitleShowsTheProgramName();
    void textIsNeverMarkup();
    void longMessagesBreakWhereJapaneseDoes_data();
    void longMessagesBreakWhereJapaneseDoes();
};

void tst_QtMessageBox::oneOkButtonTextAndTitle()
{
    const auto box = platform::QtMessageBox::create(
        QStringLiteral("10から100までの数字を指定してください"), QStringLiteral("サイズ指定エラー"), nullptr);
    QCOMPARE(box->text(), QStringLiteral("10から100までの数字を指定してください"));
    QCOMPARE(box->windowTitle(), QStringLiteral("サイズ指定エラー"));
    QCOMPARE(box->buttons().size(), 1);
    QCOMPARE(box->standardButton(box->buttons().first()), QMessageBox::Ok);
    QCOMPARE(box->defaultButton(), box->button(QMessageBox::Ok));
    QCOMPARE(box->windowModality(), Qt::ApplicationModal);
}

void tst_QtMessageBox::noTitleShowsTheProgramName()
{
    // The application name is process-wide and stays set for the cases that follow; they pass
    // titles of their own.
    QCoreApplication::setApplicationName(QStringLiteral("Tessalo"));
    const auto box = platform::QtMessageBox::create(
        QStringLiteral("現時点ではｼｽﾃﾑ情報を使用できません"), QString(), nullptr);
    QCOMPARE(box->windowTitle(), QStringLiteral("Tessalo"));
}

void tst_QtMessageBox::textIsNeverMarkup()
{
    const auto box = platform::QtMessageBox::create(
        QStringLiteral("<b>a.bmp</b>"), QStringLiteral("保存エラー"), nullptr);
    // As plain text the tags are shown as typed; under Qt's default, which detects markup, a.bmp
    // would appear in bold.
    QCOMPARE(box->textFormat(), Qt::PlainText);
}

void tst_QtMessageBox::longMessagesBreakWhereJapaneseDoes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("not a bitmap") << QStringLiteral(
        "この画像の元画像はビットマップ形式ではありません。名前を付けて保存してください")
                                  << QStringList { QStringLiteral(
                                                       "この画像の元画像はビットマップ形式ではありません。"),
                                         QStringLiteral("名前を付けて保存してください") };
    QTest::newRow("unreadable clipboard")
        << QStringLiteral("クリップボード上の画像を読み込めませんでした。画像が大きすぎるか、壊れています")
        << QStringList { QStringLiteral("クリップボード上の画像を読み込めませんでした。"),
               QStringLiteral("画像が大きすぎるか、壊れています") };
    QTest::newRow("short") << QStringLiteral("指定できるのは10から100までの数字です")
                           << QStringList { QStringLiteral("指定できるのは10から100までの数字です") };
}

void tst_QtMessageBox::longMessagesBreakWhereJapaneseDoes()
{
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    const auto box = platform::QtMessageBox::create(text, QStringLiteral("上書き保存エラー"), nullptr);
    // Comparing lists checks both where the breaks are and how many: an extra one would add an
    // entry.
    QCOMPARE(box->text().split(QLatin1Char('\n')), lines);
    // Shown, the box keeps those lines: it has no need to wrap them again.
    box->setWindowModality(Qt::NonModal);
    box->show();
    // QMessageBox settles its label's wrapping when it is laid out for showing, so the label is
    // read only after that.
    QVERIFY(QTest::qWaitForWindowExposed(box.get(), 60000));
    const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    QVERIFY(label);
    QVERIFY(!label->wordWrap());
    QCOMPARE(label->text(), lines.join(QLatin1Char('\n')));
}

QTEST_MAIN(tst_QtMessageBox)
#include "tst_qtmessagebox.moc"
