// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReplacingFile.h"

// The steps every system shares; each system's own calls are in posix/ and
// windows/.

namespace files {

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

bool ReplacingFile::fail(FileFailure::Kind kind, int error, const QString& path)
{
    m_failure = { kind, error, path };
    cancel();
    return false;
}

} // namespace files
