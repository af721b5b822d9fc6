// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/FileDialog.h"

#include <QList>

#include <functional>
#include <optional>

// A file dialog for tests: told beforehand what each dialog answers, it
// returns at once and records what it was asked to show. A dialog for which
// no answer was scripted is cancelled and counted in unexpected().
//
//   ScriptedFileDialog dialogs;
//   dialogs.answer(dir.filePath("photo.jpg"));    // the next dialog picks this
//   dialogs.cancelNext();                         // the one after is cancelled
//   ...
//   QCOMPARE(dialogs.requests().first().mode, FileDialogRequest::Mode::Open);
class ScriptedFileDialog : public platform::FileDialog {
public:
    static constexpr int kKeepFilter = -1;

    // The next dialog returns `path`, with the filter entry `filterIndex`
    // (from 0) selected; kKeepFilter keeps the entry the dialog started with.
    void answer(const QString& path, int filterIndex = kKeepFilter);
    // The next dialog is cancelled.
    void cancelNext();

    std::optional<platform::FileDialogResult> exec(const platform::FileDialogRequest& request) override;

    // Every dialog shown, oldest first.
    const QList<platform::FileDialogRequest>& requests() const { return m_requests; }
    // Dialogs shown without a scripted answer.
    int unexpected() const { return m_unexpected; }
    // Answers scripted and not used yet.
    qsizetype pending() const { return m_answers.size(); }

    // Runs while a dialog is "up", after it was recorded.
    std::function<void(const platform::FileDialogRequest&)> onExec;

private:
    struct Answer {
        std::optional<QString> path; // nothing: cancel
        int filterIndex = kKeepFilter;
    };
    QList<Answer> m_answers;
    QList<platform::FileDialogRequest> m_requests;
    int m_unexpected = 0;
};
