// SPDX-License-Identifier: GPL-3.0-or-later
// Message boxes on Windows' own platform, whose theme names the system's
// message font: the program's boxes are in its Gothic face all the same
// (under wine the system's face is one it only substitutes, which Qt
// resolves to a serif face).
#include "platform/JapaneseFonts.h"
#include "platform/QtMessageBox.h"
#include "ui/ApplicationSetup.h"

#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

class tst_Win32MessageFont : public QObject {
    Q_OBJECT
private slots:
    void messagesAreInTheGothicFace();
};

void tst_Win32MessageFont::messagesAreInTheGothicFace()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("windows"));
    setUpApplication();
    const auto box = platform::QtMessageBox::create(QStringLiteral("クリップボード上には何もありません"),
        QStringLiteral("クリップボードから貼り付けエラー"), nullptr);
    const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    QVERIFY(label);
    const QString family = QFontInfo(label->font()).family();
    QCOMPARE(family, QFontInfo(platform::proportionalGothicFont(9)).family());
    QCOMPARE(QFontInfo(box->button(QMessageBox::Ok)->font()).family(), family);
}

int main(int argc, char* argv[])
{
    // The system's own platform, not the offscreen one the other tests use.
    qputenv("QT_QPA_PLATFORM", "windows");
    QApplication app(argc, argv);
    tst_Win32MessageFont test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_win32messagefont.moc"
