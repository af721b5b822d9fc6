// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/WindowsApi.h"

#include <QDialog>
#include <QPointer>
#include <QString>

class QLabel;
class QCloseEvent;
class QPaintEvent;
class QShowEvent;
class WordBreakLabel;
class QPushButton;

namespace platform {
class MessageBox;
class ProgramLauncher;
} // namespace platform

// The version-information window: the program's icon, title, version and
// description, and a button that starts the system-information program whose
// location the machine's registry holds. Modeless; deletes itself when closed.
// A window of its own, not a child of `owner` (it stays open, and keeps the
// program running, when the main window closes); `owner` only keeps it off
// the task bar where the system does that by ownership (Windows).
class frmAbout : public QDialog {
    Q_OBJECT
public:
    frmAbout(platform::MessageBox& messages, platform::ProgramLauncher& launcher, QWidget* owner = nullptr);

    // Starts the system-information program named by the registry, or says
    // that there is none.
    void StartSysInfo();

    // Reads the value `SubKeyRef` of the key `KeyName` below `KeyRoot` into
    // `KeyVal`. Returns false, with `KeyVal` empty, when the key cannot be
    // opened or the value cannot be read. A REG_SZ value is its text; a
    // REG_DWORD value is its number written in decimal; a value of another
    // type leaves `KeyVal` as it was and still returns true.
    static bool GetKeyValue(
        platform::HKEY KeyRoot, const QString& KeyName, const QString& SubKeyRef, QString& KeyVal);

    QLabel* picIcon;
    QLabel* lblTitle;
    QLabel* lblVersion;
    QLabel* lblDescription;
    WordBreakLabel* lblDisclaimer;
    QPushButton* cmdOK;
    QPushButton* cmdSysInfo;

public slots:
    // Esc is the window's cancel key; it does what OK does.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void Form_Load();
    void cmdOK_Click();
    void cmdSysInfo_Click();

    platform::MessageBox& m_messages;
    platform::ProgramLauncher& m_launcher;
    QPointer<QWidget> m_owner;
};
