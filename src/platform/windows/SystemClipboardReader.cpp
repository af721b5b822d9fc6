// SPDX-License-Identifier: GPL-3.0-or-later
#include "Win32ClipboardReader.h"

#include <QGuiApplication>

namespace platform {

std::unique_ptr<ClipboardReader> systemClipboardReader()
{
    // Qt's reading of another program's clipboard waits as long as the owner
    // makes it, and takes a DIB as an image it then cannot give. On the
    // other platforms (offscreen) Qt's own clipboard stays.
    if (QGuiApplication::platformName() == QLatin1String("windows"))
        return std::make_unique<Win32ClipboardReader>();
    return nullptr;
}

} // namespace platform
