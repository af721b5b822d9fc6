// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the whole application takes once the QApplication is made, before its first window: its name, icon
// and style, and Qt's own texts in the system's language. The program and the
// test helpers that show its kinds of windows both use it, so they look alike.
void setUpApplication();
