// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The clipboard the program reads: through Qt on Linux, through the Win32
// clipboard itself on Windows.
#ifdef _WIN32
#include "platform/windows/Win32Clipboard.h"
namespace platform {
using SystemClipboard = Win32Clipboard;
}
#else
#include "platform/QtClipboard.h"
namespace platform {
using SystemClipboard = QtClipboard;
}
#endif
