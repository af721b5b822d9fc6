// SPDX-License-Identifier: GPL-3.0-or-later
#include "MainWindowFixture.h"

#include <QTest>

// Shows and activates the window, waiting up to a minute; one that stays inactive only causes a
// warning.
MainWindowFixture::MainWindowFixture()
{
    window.show();
    window.activateWindow();
    if (!QTest::qWaitForWindowActive(&window, 60000))
        qWarning("the main window did not become active");
}

MainWindowFixture::~MainWindowFixture() = default;
