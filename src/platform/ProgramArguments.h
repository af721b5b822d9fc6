// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>

namespace platform {

// The program's arguments, its own name first, each kept whole as the
// system gave it: on Linux bytes that are not UTF-8 stay as they are (see
// fileNameFromBytes), so a file named in them opens as itself; on Windows the
// command line's own UTF-16. Read `argv` before Qt's application object takes
// its options out of it.
QStringList programArguments(int argc, char** argv);

} // namespace platform
