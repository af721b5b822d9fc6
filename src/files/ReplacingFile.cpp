// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReplacingFile.h"

// The steps every system shares; each system's own calls are in posix/ and
// windows/.

namespace files {

// Holds the system-independent steps of replacing a file. replaceFile runs open, write and commit
// in order and stops at the first that fails; fail() records the reason and cleans up through
// cancel().
bool replaceFile(const QString& path, const QByteArray& data, FileFailure* failure)
{
    ReplacingFile file(path);
    const bool done = file.open() && file.write(data.constData(), data.size()) && file.commit();
    if (!done && failure)
        *failure = file.failure();
    return done;
}

ReplacingFile::ReplacingFile(const QString& path)
    : m_path(path)
{
}

ReplacingFile::~ReplacingFile()
{
    cancel();
}

void ReplacingFile::cancel()
{
    m_finished = false;
    // Each member is reset once released, so a repeated call, such as the destructor's after
    // fail(), releases nothing twice.
    if (m_file != kNoFile) {
        closeTemporary(m_file);
        m_file = kNoFile;
    }
    if (!m_temporary.isEmpty()) {
        removeTemporary(m_temporary);
        m_temporary.clear();
    }
}

bool ReplacingFile::fail(FileFailure::Kind kind, int error, const QString& path)
{
    m_failure = { kind, error, path };
    cancel();
    return false;
}

} // namespace files
