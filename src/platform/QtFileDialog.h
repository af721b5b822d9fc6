// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "FileDialog.h"

class QWidget;

namespace platform {

// The real file dialog: QFileDialog (the desktop's own where Qt offers it).
class QtFileDialog : public FileDialog {
public:
    // Without a parent the dialog goes over the program's active window.
    explicit QtFileDialog(QWidget* parent = nullptr);

    std::optional<FileDialogResult> exec(const FileDialogRequest& request) override;

private:
    QWidget* m_parent = nullptr;
};

} // namespace platform
