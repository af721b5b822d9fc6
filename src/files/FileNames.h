// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

namespace files {

// A file name as a POSIX system stores it (bytes, UTF-8 by convention but
// not by rule), kept whole in a QString: valid UTF-8 reads as usual, and each
// byte that is not part of valid UTF-8 becomes the lone surrogate
// U+DC80..U+DCFF (Python's "surrogateescape"). Any bytes come back from
// fileNameBytes() as the same bytes, so a file whose name is not UTF-8 is
// opened, and written, as itself. (QFile::decodeName turns such bytes into
// U+FFFD, which names another file.) Windows stores names as UTF-16, which a
// QString holds as it is: these are for the POSIX side only.
QString fileNameFromBytes(const QByteArray& bytes);

// The bytes of a name that fileNameFromBytes() gave, or the UTF-8 of any
// other name. A lone surrogate outside U+DC80..U+DCFF becomes U+FFFD.
QByteArray fileNameBytes(const QString& name);

} // namespace files
