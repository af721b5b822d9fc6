// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

namespace platform {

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
};

// The reason in Japanese, one or two short sentences, naming the folder or
// file when it is the one at fault.
QString fileFailureReason(const FileFailure& failure);

// Writes a file so that it reaches the disk whole or replaces nothing: the
// bytes go to a new temporary file in the target's folder with checked
// writes, which is flushed to the disk, closed and checked, then renamed
// over the target. A link is followed: the file it points to is replaced and
// the link stays. Only a regular file (or nothing) is replaced; a folder,
// pipe, device or a link to nothing is refused before anything is written.
// On any failure the temporary file is removed, the old file is as it was,
// and failure() says why.
class ReplacingFile {
public:
    explicit ReplacingFile(const QString& path);
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    bool open();
    bool write(const char* data, qsizetype size);
    // Flushes the temporary file to the disk and closes it: what remains for
    // commit() is the rename, so a file can be made ready before it may
    // replace the old one. commit() does this itself when it was not done.
    bool finish();
    // Renames into place (after finish()).
    bool commit();
    // Removes the temporary file; the target stays as it was.
    void cancel();

    const FileFailure& failure() const { return m_failure; }

private:
    bool fail(FileFailure::Kind kind, int error, const QString& path);

    QString m_path;
    QByteArray m_target; // the file that is replaced (the link's target for a link)
    QByteArray m_temporary;
    int m_fd = -1;
    void* m_handle = nullptr; // Windows: the temporary file's HANDLE while it is written
    bool m_finished = false; // written, flushed and closed, waiting for the rename
    FileFailure m_failure;
};

// The whole of `data` into `path` through a ReplacingFile.
bool replaceFile(const QString& path, const QByteArray& data, FileFailure* failure = nullptr);

#ifndef _WIN32
// For the settings file of the Linux build (Windows keeps its settings in
// the registry).

// The content of the regular file at `path` (a link to one is followed), at
// most `maxBytes` (a larger one is refused as TooLargeToRead). Never blocks
// on a pipe or device: those are refused, as are folders. Nothing, with the
// reason, when the file cannot be read;
// `failure->error` is ENOENT when there is no file at all.
std::optional<QByteArray> readRegularFile(
    const QString& path, qint64 maxBytes, FileFailure* failure = nullptr);

// Makes the folder and the folders above it as needed. False, with the
// reason, when one cannot be made or a file stands in the way.
bool makeFolders(const QString& path, FileFailure* failure = nullptr);
#endif

} // namespace platform
