// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

// Files a test lays out before it runs what it tests.
namespace testfiles {

// Writes `bytes` as the whole content of the file at `path`, replacing what
// was there; false unless every byte was written.
bool writeFile(const QString& path, const QByteArray& bytes);

// The whole content of the file at `path`; nothing when it cannot be read.
QByteArray contents(const QString& path);

} // namespace testfiles
