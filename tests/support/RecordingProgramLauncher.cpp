// SPDX-License-Identifier: GPL-3.0-or-later
#include "RecordingProgramLauncher.h"

// Records the call before answering, so starts reported as failed are listed too.
bool RecordingProgramLauncher::startDetached(const QString& program, const QStringList& arguments)
{
    m_started.append({ program, arguments });
    return result;
}
