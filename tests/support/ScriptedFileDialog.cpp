// SPDX-License-Identifier: GPL-3.0-or-later
#include "ScriptedFileDialog.h"

// Answers dialogs from a queue that answer and cancelNext fill: exec takes one entry per dialog,
// oldest first. A scripted cancel and an empty queue both return nothing, but only the empty queue
// counts as unexpected.
void ScriptedFileDialog::answer(const QString& path, int filterIndex)
{
    m_answers.append({ path, filterIndex });
}

void ScriptedFileDialog::cancelNext()
{
    m_answers.append({ std::nullopt, kKeepFilter });
}

std::optional<platform::FileDialogResult> ScriptedFileDialog::exec(const platform::FileDialogRequest& request)
{
    m_requests.append(request);
    // Called before the queue is looked at, so the callback can still script the answer to this
    // very dialog.
    if (onExec)
        onExec(request);
    if (m_answers.isEmpty()) {
        ++m_unexpected;
        return std::nullopt;
    }
    const Answer next = m_answers.takeFirst();
    if (!next.path)
        return std::nullopt;
    return platform::FileDialogResult { *next.path,
        next.filterIndex == kKeepFilter ? request.filterIndex : next.filterIndex };
}
