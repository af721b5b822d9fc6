// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

// While it lives, no window of the program takes input: clicks, keys
// (shortcuts and menu access keys included), the wheel, touches, context
// menus and drops are dropped before any widget sees them, and the wait
// cursor shows that the program is busy. Painting, resizing and closing a
// window go on as ever. Nothing is disabled: the command state stays as the
// commands left it.
class InputHold : public QObject {
public:
    InputHold();
    ~InputHold() override;
    InputHold(const InputHold&) = delete;
    InputHold& operator=(const InputHold&) = delete;

    // Whether `event` is input that a hold drops.
    static bool isHeldInput(const QEvent& event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
