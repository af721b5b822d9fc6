// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "FakeServices.h"

#include <QImage>
#include <QString>

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;

// Drives the main window as a person does: through its controls, found by
// their object names, with the fakes answering dialogs and the clipboard.
// Clicks on a disabled button and disabled menu entries do nothing, as on
// screen. A click or menu entry that starts a read (open, paste) returns once
// the read is done and the command has gone on.
class MainWindowDriver {
public:
    MainWindowDriver(frmMain& window, FakeServices& fakes);

    QPushButton* button(const char* name) const;
    QAction* action(const char* name) const;
    QLineEdit* field(const char* name) const;
    QLabel* label(const char* name) const;

    // Clicks a button with the mouse.
    void click(const char* name);
    // Clicks a button and returns at once, also when a read has started.
    void clickOnly(const char* name);
    // Returns once no read runs (false when one still runs after a minute).
    bool readsDone() const;
    // Chooses a menu entry.
    void choose(const char* name);
    // Replaces a size field's text by typing, as the user does (a locked
    // field takes nothing).
    void type(const char* field, const QString& text);

    // Clicks cmdLoad with the open dialog answering `path` (filter entry
    // `filterIndex`, from 0; kept as shown when not given).
    void open(const QString& path, int filterIndex = ScriptedFileDialog::kKeepFilter);
    // Clicks CmdPaste with the clipboard holding `formats` and `image`.
    void paste(const QStringList& formats, const QImage& image);
    // Clicks cmdSave with the save dialog answering `path`.
    void saveAs(const QString& path, int filterIndex = ScriptedFileDialog::kKeepFilter);

    // The working tile's inner area, as a save writes it.
    QImage tile() const;
    // Text1 and Text2 as "W x H".
    QString fields() const;

private:
    frmMain& m_window;
    FakeServices& m_fakes;
};
