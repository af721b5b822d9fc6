// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// Files a test lays out before it runs what it tests.
namespace testfiles {

// Writes `bytes` as the whole content of the file at `path`, replacing what
// was there; false unless every byte was written.
bool writeFile(const QString& path, const QByteArray& bytes);

// The whole content of the file at `path`; nothing when it cannot be read.
QByteArray contents(const QString& path);

// A test program's own folder for the files it makes, under the build's
// folder for them (TESSALO_TEST_TMP) or else the system's, removed with all
// it holds when the program ends. A folder that cannot be made, or a file
// that cannot be written, stops the program: no case could mean anything.
class TestFolder {
public:
    // `name` starts the folder's name, so a left-over one says whose it is.
    explicit TestFolder(const QString& name);

    QString path() const { return m_dir.path(); }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }
    // Writes `bytes` as the file `name` here; its path.
    QString write(const QString& name, const QByteArray& bytes) const;

private:
    QTemporaryDir m_dir;
};

} // namespace testfiles
