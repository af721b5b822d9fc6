// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/TaskbarHint.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

namespace platform {

void keepOutOfTaskbar(QWidget* window, QWidget* owner)
{
    if (!qGuiApp || !window || !window->isWindow()
        || QGuiApplication::platformName() != QLatin1String("windows"))
        return;
    // Qt makes a window's transient parent its owner (GWLP_HWNDPARENT).
    if (owner && window->windowHandle() && owner->window()->windowHandle())
        window->windowHandle()->setTransientParent(owner->window()->windowHandle());
}

} // namespace platform
