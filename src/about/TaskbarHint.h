// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QWidget;

// Asks the window manager to leave `window` out of the task bar and the
// window switcher's list of applications. Call it before the window is mapped
// (from showEvent): the hint is read when the window appears. Does nothing on
// platforms without such a hint (offscreen, Wayland, Windows).
void keepOutOfTaskbar(QWidget* window);
