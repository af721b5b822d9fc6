// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace platform {

// UTF-8 to the system's UTF-16 and back. A null text is an empty one;
// invalid UTF-8 sequences become U+FFFD.
std::wstring toWide(const char* utf8);
std::string toUtf8(const std::wstring& wide);

} // namespace platform
