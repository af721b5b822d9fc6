// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "MessageBox.h"

#include <memory>

class QMessageBox;
class QWidget;

namespace platform {

// The real message box: modal, one OK button, over the active window.
class QtMessageBox : public MessageBox {
public:
    // `parent` centres and owns the box; without one it goes over whichever
    // window of the program is active when the box is shown.
    explicit QtMessageBox(QWidget* parent = nullptr);

    void show(const QString& text, const QString& title) override;

    // The box show() runs, built but not shown. An empty title becomes the
    // program's name, as a box without a title of its own shows it. A text
    // too wide for the box is broken into lines where Japanese breaks
    // (breakMessageLines), never between any two characters as the box
    // itself would wrap it.
    static std::unique_ptr<QMessageBox> create(const QString& text, const QString& title, QWidget* parent);

private:
    QWidget* m_parent = nullptr;
};

} // namespace platform
