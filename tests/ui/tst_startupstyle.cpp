// SPDX-License-Identifier: GPL-3.0-or-later
// The program's style: plain buttons in message boxes and dialogs.
#include "platform/QtMessageBox.h"
#include "ui/StartupStyle.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

namespace {

// A platform style whose dialog buttons carry icons, as Fusion's do on most
// Linux desktops (the offscreen platform's do not).
class IconButtonsStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
        QStyleHintReturn* returnData) const override
    {
        if (hint == SH_DialogButtonBox_ButtonsHaveIcons)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

QList<QAbstractButton*> dialogButtons(QWidget& dialog)
{
    QList<QAbstractButton*> buttons;
    for (QDialogButtonBox* box : dialog.findChildren<QDialogButtonBox*>())
        buttons += box->buttons();
    return buttons;
}

} // namespace

class tst_StartupStyle : public QObject {
    Q_OBJECT
private slots:
    void dialogButtonsHaveNoIcons();
};

void tst_StartupStyle::dialogButtonsHaveNoIcons()
{
    // The platform's style alone puts an icon on OK.
    QApplication::setStyle(new IconButtonsStyle);
    QVERIFY(!platform::QtMessageBox::create(QStringLiteral("a"), QStringLiteral("b"), nullptr)
                 ->button(QMessageBox::Ok)
                 ->icon()
                 .isNull());

    QApplication::setStyle(new StartupStyle(new IconButtonsStyle));
    const auto box = platform::QtMessageBox::create(
        QStringLiteral("10から100までの数字を指定してください"), QStringLiteral("サイズ指定エラー"), nullptr);
    QVERIFY(box->button(QMessageBox::Ok)->icon().isNull());

    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    const QList<QAbstractButton*> buttons = dialogButtons(dialog);
    QCOMPARE(buttons.size(), 2); // save and cancel
    for (QAbstractButton* button : buttons)
        QVERIFY2(button->icon().isNull(), qPrintable(button->text()));
}

QTEST_MAIN(tst_StartupStyle)
#include "tst_startupstyle.moc"
