// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <string>

namespace files {

// UTF-8 to the system's UTF-16 and back. A null text is an empty one, and a
// text ends at its first NUL; invalid UTF-8 sequences become U+FFFD, and so
// does an unpaired surrogate on the way back.
std::wstring toWide(const char* utf8);
std::string toUtf8(const std::wstring& wide);

// A path for the wide file calls: absolute, clean, with backslashes; from
// MAX_PATH - 12 characters on in the long form (\\?\, \\?\UNC\ for a share),
// which Windows takes up to 32767 characters. The name's UTF-16 units pass
// as they are, an unpaired surrogate included: Windows keeps such names.
std::wstring widePath(const QString& path);

} // namespace files
