// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace files {

// Why reading, writing or making a file failed: the system's error number of
// the failing call and the file or folder it concerned.
struct FileFailure {
    enum class Kind {
        System, // `error` says it
        NotRegular, // `path` is a folder, pipe, device, socket…: not read, not replaced
        DanglingLink, // `path` is a link to nothing
        FolderMissing, // the folder `path` does not exist
        NotFolder, // `path` stands where a folder is needed
        CannotCreateHere, // the folder `path` exists but takes no new files
        Busy, // another program holds `path` (a lock, or the file open) for too long
        ReadOnlyFile, // `path` is marked read-only (Windows refuses to replace it)
        TooLargeToRead, // `path` is larger than the `limit` bytes a reader takes
        NotUnderstood, // `path` was read, but its content is not what such a file holds
    };
    Kind kind = Kind::System;
    int error = 0; // errno of the failing call; 0 when the kind says all
    QString path;
    qint64 limit = 0; // TooLargeToRead: the most a reader takes, in bytes
    // Windows: the system's own error number where no errno says it (`error`
    // is then EIO); 0 otherwise.
    unsigned long systemError = 0;
};

// The reason in Japanese, one or two short sentences, naming the folder or
// file when it is the one at fault.
QString fileFailureReason(const FileFailure& failure);

} // namespace files
