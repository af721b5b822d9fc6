// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

namespace platform {

// Starts another program in a normal window, with an argument list, never
// through a shell. Tests substitute one that records what was started.
class ProgramLauncher {
public:
    virtual ~ProgramLauncher() = default;
    // Returns false when the program could not be started.
    virtual bool startDetached(const QString& program, const QStringList& arguments = {}) = 0;
};

} // namespace platform
