// SPDX-License-Identifier: GPL-3.0-or-later
// Qt's own dialogs and buttons in the system's language: the open and save
// dialogs as the program shows them, the kind of a folder in their list, the
// question before a file is replaced, and the standard buttons.
#include "platform/QtTranslations.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <memory>

namespace {

bool isJapanese(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= 0x3040 && u <= 0x30ff) || (u >= 0x4e00 && u <= 0x9fff) || (u >= 0xff61 && u <= 0xff9f);
    });
}

// Qt's own file dialog, as the program's file dialog sets it up.
std::unique_ptr<QFileDialog> fileDialog(QFileDialog::AcceptMode mode)
{
    auto dialog = std::make_unique<QFileDialog>();
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(mode);
    dialog->setOption(QFileDialog::HideNameFilterDetails, true);
    dialog->setNameFilters({ QStringLiteral("pictures(*.bmp;*.gif;*.jpg) (*.bmp *.gif *.jpg)"),
        QStringLiteral("bitmap(*.bmp) (*.bmp)") });
    return dialog;
}

// Every text of a file dialog that Qt itself writes: title, labels, buttons
// and their tips, the file list's column titles and context-menu entries.
QStringList qtTexts(QFileDialog& dialog)
{
    QStringList texts { dialog.windowTitle() };
    for (const QLabel* label : dialog.findChildren<QLabel*>())
        texts << label->text();
    for (const QAbstractButton* button : dialog.findChildren<QAbstractButton*>())
        texts << button->text() << button->toolTip();
    for (const QAction* action : dialog.findChildren<QAction*>())
        texts << action->text();
    for (const QTreeView* view : dialog.findChildren<QTreeView*>())
        for (int c = 0; c < view->model()->columnCount(); ++c)
            texts << view->model()->headerData(c, Qt::Horizontal).toString();
    texts.removeAll(QString());
    return texts;
}

// The question the save dialog asks before it replaces `existing`, and its
// buttons' texts; answered "no".
QStringList replaceQuestion(const QString& existing)
{
    const auto dialog = fileDialog(QFileDialog::AcceptSave);
    dialog->selectFile(existing);
    QStringList seen;
    QTimer poll;
    // Only a guard against a question that never closes: generous, so that a
    // loaded machine is never taken for a fault.
    const QDeadlineTimer limit(60000);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            if (limit.hasExpired()) {
                poll.stop();
                if (QWidget* modal = QApplication::activeModalWidget())
                    modal->close();
            }
            return;
        }
        poll.stop();
        seen << box->windowTitle() << box->text();
        for (QAbstractButton* button : box->buttons())
            seen << button->text();
        box->button(QMessageBox::No)->click();
    });
    poll.start(20);
    dialog->show();
    static_cast<QDialog*>(dialog.get())->accept(); // as the save button does
    return seen;
}

} // namespace

class tst_QtTranslations : public QObject {
    Q_OBJECT
private slots:
    void withoutTranslationsQtIsEnglish();
    void otherLocalesFollowTheLocale();
    void japaneseDialogsAndButtons();
};

void tst_QtTranslations::withoutTranslationsQtIsEnglish()
{
    QVERIFY(!platform::installQtTranslations(QLocale::c()));
    QCOMPARE(fileDialog(QFileDialog::AcceptSave)->windowTitle(), QStringLiteral("Save As"));
}

void tst_QtTranslations::otherLocalesFollowTheLocale()
{
    QVERIFY(platform::installQtTranslations(QLocale(QLocale::German, QLocale::Germany)));
    QCOMPARE(fileDialog(QFileDialog::AcceptSave)->windowTitle(), QStringLiteral("Speichern unter"));
    QCOMPARE(fileDialog(QFileDialog::AcceptOpen)->windowTitle(), QStringLiteral("Öffnen"));
}

void tst_QtTranslations::japaneseDialogsAndButtons()
{
    // Installed last, the Japanese texts win.
    QVERIFY(platform::installQtTranslations(QLocale(QLocale::Japanese, QLocale::Japan)));

    const auto open = fileDialog(QFileDialog::AcceptOpen);
    QCOMPARE(open->windowTitle(), QStringLiteral("開く"));
    const auto save = fileDialog(QFileDialog::AcceptSave);
    QCOMPARE(save->windowTitle(), QStringLiteral("名前を付けて保存"));
    for (QFileDialog* dialog : { open.get(), save.get() }) {
        const QStringList texts = qtTexts(*dialog);
        QVERIFY(texts.size() > 10);
        for (const QString& text : texts)
            QVERIFY2(isJapanese(text), qPrintable(dialog->windowTitle() + QStringLiteral(": ") + text));
    }

    // The kind of a folder in the file list (Qt's catalogue lacks it), in
    // Explorer's word on Windows.
    QTemporaryDir dir;
#ifdef Q_OS_WIN
    const QString folderKind = QStringLiteral("ファイル フォルダー");
#else
    const QString folderKind = QStringLiteral("フォルダ");
#endif
    QCOMPARE(QFileIconProvider().type(QFileInfo(dir.path())), folderKind);

    const QString existing = dir.filePath(QStringLiteral("tile.bmp"));
    QFile file(existing);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const QStringList question = replaceQuestion(existing);
    QCOMPARE(question.size(), 4); // title, text, two buttons
    for (const QString& text : question)
        QVERIFY2(isJapanese(text), qPrintable(text));
    QVERIFY(question.at(1).startsWith(QStringLiteral("tile.bmp は既に存在します。")));

    QMessageBox box;
    box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel | QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(box.button(QMessageBox::Ok)->text(), QStringLiteral("OK")); // as on a Japanese desktop
    for (QMessageBox::StandardButton button : { QMessageBox::Cancel, QMessageBox::Yes, QMessageBox::No })
        QVERIFY2(isJapanese(box.button(button)->text()), qPrintable(box.button(button)->text()));
}

QTEST_MAIN(tst_QtTranslations)
#include "tst_qttranslations.moc"
