// SPDX-License-Identifier: GPL-3.0-or-later
#include "X11SelectionReader.h"

#include <QGuiApplication>

namespace platform {

std::unique_ptr<ClipboardReader> systemClipboardReader()
{
    // Qt's X11 clipboard reads a transfer in pieces without any bound; on
    // the other platforms (Wayland, offscreen) Qt's own reading stays.
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        return std::make_unique<X11SelectionReader>();
    return nullptr;
}

} // namespace platform
