// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "files/FileFailure.h"

#include <QByteArray>
#include <QString>

#include <optional>

// For the settings files of the Linux build: the user's registry hive and the
// desktops' own settings (Windows keeps its settings in the registry).
namespace platform {

// The content of the regular file at `path` (a link to one is followed), at
// most `maxBytes` (a larger one is refused as TooLargeToRead). Never blocks
// on a pipe or device: those are refused, as are folders. Nothing, with the
// reason, when the file cannot be read;
// `failure->error` is ENOENT when there is no file at all.
std::optional<QByteArray> readRegularFile(
    const QString& path, qint64 maxBytes, files::FileFailure* failure = nullptr);

// Makes the folder and the folders above it as needed. False, with the
// reason, when one cannot be made or a file stands in the way.
bool makeFolders(const QString& path, files::FileFailure* failure = nullptr);

} // namespace platform
