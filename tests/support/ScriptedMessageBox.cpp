// SPDX-License-Identifier: GPL-3.0-or-later
#include "ScriptedMessageBox.h"

#include <QStringList>

// Records the box before calling onShow, so the callback already finds it in shown and last, and
// returns without waiting for input.
void ScriptedMessageBox::show(const QString& text, const QString& title)
{
    m_shown.append({ text, title });
    if (onShow)
        onShow(m_shown.last());
}

QStringList ScriptedMessageBox::texts() const
{
    QStringList texts;
    for (const Shown& box : m_shown)
        texts.append(box.text);
    return texts;
}
