// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "FileFailure.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace files {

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
    // Each system's own calls under cancel(): closing the temporary file
    // while it is written, removing it by its name as m_temporary keeps it.
    static void closeTemporary(std::intptr_t file);
    static void removeTemporary(const QByteArray& name);

    QString m_path;
    QByteArray m_target; // the file that is replaced (the link's target for a link)
    QByteArray m_temporary;
    // The temporary file while it is written: a descriptor on POSIX, a
    // HANDLE on Windows.
    static constexpr std::intptr_t kNoFile = -1;
    std::intptr_t m_file = kNoFile;
    bool m_finished = false; // written, flushed and closed, waiting for the rename
    FileFailure m_failure;
};

// The whole of `data` into `path` through a ReplacingFile.
bool replaceFile(const QString& path, const QByteArray& data, FileFailure* failure = nullptr);

} // namespace files
