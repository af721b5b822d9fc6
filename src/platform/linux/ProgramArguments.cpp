// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ProgramArguments.h"

#include "files/FileNames.h"

namespace platform {

// Turns the raw argument bytes into strings through the file-name decoder, stopping at argc or a
// null entry.
QStringList programArguments(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc && argv[i]; ++i)
        arguments.append(files::fileNameFromBytes(QByteArray(argv[i])));
    return arguments;
}

} // namespace platform
