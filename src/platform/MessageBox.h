// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace platform {

// A modal message box with one OK button. The program uses the real one
// (QtMessageBox); tests substitute one that records text and title.
class MessageBox {
public:
    virtual ~MessageBox() = default;
    // Shows `text` with `title` (an empty title: the box has no title of its
    // own) and returns when the user has pressed OK.
    virtual void show(const QString& text, const QString& title) = 0;
};

} // namespace platform
