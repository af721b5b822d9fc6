// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ProgramLauncher.h"

namespace platform {

// Starts programs with QProcess::startDetached: the program is executed
// directly with its argument list, so nothing in a path or an argument is
// ever read by a shell.
class QtProgramLauncher : public ProgramLauncher {
public:
    QtProgramLauncher() = default;

    // Returns false for an empty program name and when the program could not
    // be executed (missing, not executable).
    bool startDetached(const QString& program, const QStringList& arguments = {}) override;
};

} // namespace platform
