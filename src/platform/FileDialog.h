// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace platform {

// What an open or save dialog is asked to show.
struct FileDialogRequest {
    enum class Mode { Open, Save };
    Mode mode = Mode::Open;
    QString title; // empty: the system's own title
    QString directory; // folder to start in; empty: the system's default
    QString fileName; // name (or full path) shown at start; may be empty
    QStringList nameFilters; // Qt name filters: "description (*.a *.b)"
    int filterIndex = 0; // entry of nameFilters selected at start, from 0
    QString defaultSuffix; // added to a name typed without an extension; empty: nothing
    bool confirmOverwrite = false; // save: ask before replacing an existing file
};

// What the user chose.
struct FileDialogResult {
    QString path; // full path of the chosen file
    int filterIndex = 0; // entry of nameFilters selected when the dialog closed, from 0
};

// A modal file dialog. The program uses the real one (QtFileDialog); tests
// substitute one that is told what to answer.
class FileDialog {
public:
    virtual ~FileDialog() = default;
    // Shows the dialog and returns once the user has chosen a file; nothing
    // when the user cancelled.
    virtual std::optional<FileDialogResult> exec(const FileDialogRequest& request) = 0;
};

} // namespace platform
