// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

namespace platform {

class FileDialog;
class HelpViewer;

// The file dialog component of the main window: one object for the whole
// run, whose members keep their values from one dialog to the next (the
// overwrite save reads the file name and filter entry the last dialog left).
// A cancelled dialog is reported as a failure and leaves every member as it was.
class CommonDialog {
public:
    // Flags bits.
    static constexpr int cdlOFNOverwritePrompt = 2; // save: ask before replacing a file
    static constexpr int cdlOFNHideReadOnly = 4; // no read-only box (Qt's dialogs have none)
    // HelpCommand: show the help document's contents.
    static constexpr int cdlHelpContents = 3;

    CommonDialog(FileDialog& dialog, HelpViewer& help);

    // Pairs of description and patterns, all separated by '|'; patterns within
    // a pair by ';'.
    QString Filter;
    // The filter entry selected, from 1; set before a dialog, the user's
    // choice after it.
    int FilterIndex = 1;
    int Flags = 0;
    // The full path chosen in the last dialog; a dialog starts at it.
    QString FileName;
    QString DefaultExt;
    QString DialogTitle;
    QString InitDir;
    // Longest path the dialog may return, in characters, its terminating NUL
    // included; a longer choice fails as a dialog error.
    int MaxFileSize = 260;

    QString HelpFile;
    int HelpCommand = 0;

    // Show the modal open or save dialog. True once the user has chosen a
    // file (FileName and FilterIndex then hold the choice); false when the
    // dialog was cancelled or its path is too long, with nothing changed.
    [[nodiscard]] bool ShowOpen();
    [[nodiscard]] bool ShowSave();

    // Opens HelpFile in the help viewer at the page HelpCommand names.
    // False when the viewer could not show it (it has then told the user).
    bool ShowHelp();

    // Filter as Qt name filters: "pictures(*.bmp;*.gif) (*.bmp *.gif)".
    static QStringList nameFilters(const QString& filter);

private:
    bool show(bool save);

    FileDialog& m_dialog;
    HelpViewer& m_help;
};

} // namespace platform
