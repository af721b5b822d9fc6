// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

// The program's command line: `tessalo [PATH ...]`, as a launcher's
// "Open with" gives it. Qt's own options are taken out before.
struct CommandLine {
    // The picture to open at start: the first argument after the program's
    // name, as a full path with native separators (a relative one is taken
    // from the current folder); empty when there is none. Further paths are
    // left alone.
    static QString picturePath(const QStringList& arguments);
};
