// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/QtProgramLauncher.h"

#include <QProcess>

namespace platform {

bool QtProgramLauncher::startDetached(const QString& program, const QStringList& arguments)
{
    if (program.isEmpty())
        return false;
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    // The started program gets no console of ours to write into.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    return process.startDetached();
}

} // namespace platform
