// SPDX-License-Identifier: GPL-3.0-or-later
// What the application's set-up gives the windows made after it.
#include "platform/JapaneseFonts.h"
#include "platform/QtMessageBox.h"
#include "ui/ApplicationSetup.h"

#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

class tst_ApplicationSetup : public QObject {
    Q_OBJECT
private slots:
    void messagesAreInTheGothicFace();
};

void tst_ApplicationSetup::messagesAreInTheGothicFace()
{
    // As the program sets itself up; on Windows this test runs on the
    // system's own platform, whose theme names the message font.
    setUpApplication();
    const auto box = platform::QtMessageBox::create(QStringLiteral("クリップボード上には何もありません"),
        QStringLiteral("クリップボードから貼り付けエラー"), nullptr);
    const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    QVERIFY(label);
    const QFontInfo face(label->font());
    QCOMPARE(face.family(), QFontInfo(platform::proportionalGothicFont(9)).family());
    QCOMPARE(face.pointSizeF(), 9.0);
    QCOMPARE(QFontInfo(box->button(QMessageBox::Ok)->font()).family(), face.family());
}

QTEST_MAIN(tst_ApplicationSetup)
#include "tst_applicationsetup.moc"
