// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ProgramLauncher.h"

#include <QList>

// A program launcher for tests: records what it was asked to start, starts
// nothing, and answers with result (true unless a test sets it).
class RecordingProgramLauncher : public platform::ProgramLauncher {
public:
    struct Start {
        QString program;
        QStringList arguments;
        bool operator==(const Start& other) const = default;
    };

    bool startDetached(const QString& program, const QStringList& arguments = {}) override;

    const QList<Start>& started() const { return m_started; }
    bool result = true;

private:
    QList<Start> m_started;
};
