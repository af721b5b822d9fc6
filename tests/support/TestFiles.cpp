// SPDX-License-Identifier: GPL-3.0-or-later
#include "TestFiles.h"

#include <QDir>
#include <QFile>

namespace testfiles {

// Writes and reads whole files for tests and gives them a temporary folder to live in. TestFolder
// makes the base folder first, and QTemporaryDir then replaces the XXXXXX with a unique ending.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // QFile buffers what it is given, so a full disk may only show at the flush.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

QByteArray contents(const QString& path)
{
    QFile file(path);
    // A missing file and an empty one look the same to the caller.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

namespace {

QString madeBase()
{
    const QString base = qEnvironmentVariable("TESSALO_TEST_TMP", QDir::tempPath());
    // QTemporaryDir makes only the last folder of its path, so the parent has to exist.
    QDir().mkpath(base);
    return base;
}

} // namespace

TestFolder::TestFolder(const QString& name)
    : m_dir(madeBase() + QLatin1Char('/') + name + QStringLiteral("-XXXXXX"))
{
    if (!m_dir.isValid())
        qFatal("cannot make the test folder: %s", qPrintable(m_dir.errorString()));
}

QString TestFolder::write(const QString& name, const QByteArray& bytes) const
{
    const QString path = filePath(name);
    if (!writeFile(path, bytes))
        qFatal("cannot write the fixture %s", qPrintable(name));
    return path;
}

} // namespace testfiles
