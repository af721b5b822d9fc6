// SPDX-License-Identifier: GPL-3.0-or-later
// The real message box, as it is built before it is shown.
#include "platform/QtMessageBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

// Each slot builds a box with create() and reads its properties without showing it, so no modal
// loop starts and nobody has to press OK.
class tst_QtMessageBox : public QObject {
    Q_OBJECT
private slots:
    void oneOkButtonTextAndTitle();
    void noTitleShowsTheProgramName();
    void textIsNeverMarkup();
};

void tst_QtMessageBox::oneOkButtonTextAndTitle()
{
    const auto box = platform::QtMessageBox::create(
        QStringLiteral("10から100までの数字を指定してください"), QStringLiteral("サイズ指定エラー"), nullptr);
    QCOMPARE(box->text(), QStringLiteral("10から100までの数字を指定してください"));
    QCOMPARE(box->windowTitle(), QStringLiteral("サイズ指定エラー"));
    QCOMPARE(box->buttons().size(), 1);
    QCOMPARE(box->standardButton(box->buttons().first()), QMessageBox::Ok);
    // Enter presses the default button, so the keyboard can dismiss the box as well as a click.
    QCOMPARE(box->defaultButton(), box->button(QMessageBox::Ok));
    QCOMPARE(box->windowModality(), Qt::ApplicationModal);
}

void tst_QtMessageBox::noTitleShowsTheProgramName()
{
    // Set before create() runs, because the empty title passed below has to come back as this
    // name.
    QCoreApplication::setApplicationName(QStringLiteral("Tessalo"));
    const auto box = platform::QtMessageBox::create(
        QStringLiteral("現時点ではｼｽﾃﾑ情報を使用できません"), QString(), nullptr);
    QCOMPARE(box->windowTitle(), QStringLiteral("Tessalo"));
}

void tst_QtMessageBox::textIsNeverMarkup()
{
    const auto box = platform::QtMessageBox::create(
        QStringLiteral("<b>a.bmp</b>"), QStringLiteral("保存エラー"), nullptr);
    // With QMessageBox's default, AutoText, this text would appear as a bold a.bmp, its tags gone.
    QCOMPARE(box->textFormat(), Qt::PlainText);
}

QTEST_MAIN(tst_QtMessageBox)
#include "tst_qtmessagebox.moc"
