// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ClipboardReader.h"

namespace platform {

std::unique_ptr<ClipboardReader> systemClipboardReader()
{
    // The program reads the Windows clipboard through Win32Clipboard, which
    // asks Windows itself: QtClipboard is left to QClipboard here.
    return nullptr;
}

} // namespace platform
