// SPDX-License-Identifier: GPL-3.0-or-later
#include "CommandLine.h"

#include "FileUrls.h"

QString CommandLine::picturePath(const QStringList& arguments)
{
    if (arguments.size() < 2 || arguments.at(1).isEmpty())
        return {};
    return fileurls::nativeAbsolutePath(arguments.at(1));
}
