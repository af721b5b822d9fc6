// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/MessageBox.h"

#include <QList>
#include <QString>

#include <functional>

// A message box for tests: records every text and title shown and returns at
// once, as if the user pressed OK straight away.
//
//   ScriptedMessageBox messages;
//   ...                                    // the code under test shows boxes
//   QCOMPARE(messages.shown().size(), 1);
//   QCOMPARE(messages.last().title, QStringLiteral("サイズ指定エラー"));
class ScriptedMessageBox : public platform::MessageBox {
public:
    struct Shown {
        QString text;
        QString title;
        bool operator==(const Shown& other) const = default;
    };

    void show(const QString& text, const QString& title) override;

    // Every box shown, oldest first.
    const QList<Shown>& shown() const { return m_shown; }
    // The last box shown; an empty one when none was.
    Shown last() const { return m_shown.isEmpty() ? Shown {} : m_shown.last(); }
    QStringList texts() const;
    void clear() { m_shown.clear(); }

    // Runs while a box is "up", after it was recorded: a test can look at the
    // state the code under test left before the box, or act as the user would.
    std::function<void(const Shown&)> onShow;

private:
    QList<Shown> m_shown;
};
