// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ProgramArguments.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <shellapi.h>

namespace platform {

QStringList programArguments(int argc, char** argv)
{
    // argv holds the command line in the ANSI code page, which loses what it
    // cannot show; the wide command line has every name as it is. Qt's entry
    // point makes argv from the same split, so the two agree one for one.
    QStringList arguments;
    int count = 0;
    if (wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count)) {
        if (count == argc) {
            for (int i = 0; i < count; ++i)
                arguments.append(QString::fromWCharArray(wide[i]));
        }
        ::LocalFree(wide);
    }
    if (arguments.size() != argc) {
        arguments.clear();
        for (int i = 0; i < argc && argv[i]; ++i)
            arguments.append(QString::fromLocal8Bit(argv[i]));
    }
    return arguments;
}

} // namespace platform
