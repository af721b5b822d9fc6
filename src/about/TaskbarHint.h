// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QWidget;

// Keeps `window` out of the task bar and the window switcher's list of
// applications. On X11 it asks the window manager to (a hint on the window
// alone); on Windows it makes `owner` the window's owner, which is how
// Windows tells a program's secondary window from one of its own (an owned
// window has no task bar button and stays above its owner, but it is not a
// child: it outlives the owner's closing). Call it before the window is
// mapped (from showEvent): both are read when the window appears. Does
// nothing on other platforms (offscreen, Wayland).
void keepOutOfTaskbar(QWidget* window, QWidget* owner);
