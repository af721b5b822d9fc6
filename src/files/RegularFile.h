// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "FileFailure.h"

#include <QFile>
#include <QString>

namespace files {

// Opens `path` into `file` for reading when it is a regular file (a link to
// one is followed), without blocking on a pipe or a device. False otherwise,
// with the reason: NotRegular for a folder, pipe, device or socket,
// DanglingLink for a link to nothing, else System with the error (and, on
// Windows, the system's own number where no errno says it).
bool openRegularFile(QFile& file, const QString& path, FileFailure* failure = nullptr);

// Opens the file `open` holds a second time, for reading, into `again`: on
// Linux the open file itself, whatever has become of its name; on Windows,
// where an open file cannot be handed on, by its name.
bool reopenFile(const QFile& open, QFile& again);

} // namespace files
