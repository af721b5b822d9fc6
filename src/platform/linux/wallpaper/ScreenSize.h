// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QSize>

#include <optional>

namespace platform {

// One monitor as mutter's display configuration describes it: where its
// logical monitor lies, at which scale and turned how, and the size of its
// current mode in device pixels.
struct MutterMonitor {
    int x = 0;
    int y = 0;
    double scale = 1;
    unsigned transform = 0; // 0 upright, 1 turned 90°, 2 180°, 3 270°; 4–7 the same flipped
    QSize mode;
};

// The size, in device pixels, of the picture that mutter maps 1:1 over all of
// its monitors with 'spanned': the bounding box of the monitors, which in the
// logical layout mode (fractional scaling) is in logical pixels and is turned
// into device pixels at the largest scale. Nothing for no monitor.
std::optional<QSize> mutterScreenSize(const QList<MutterMonitor>& monitors, bool logicalLayout);

// The whole screen of this session in the device pixels its desktop draws
// the background in: mutter's own description over D-Bus where mutter runs
// (GNOME on X11 and Wayland), else the X root window's size, else the union of
// Qt's screens at their device pixel ratio. Nothing when there is no screen.
std::optional<QSize> desktopScreenSize();

} // namespace platform
