// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace platform {

// What the desktop is asked to show: an existing picture file (absolute path)
// and how to lay it out.
struct WallpaperRequest {
    enum class Placement { Tiled, Centered };
    QString path;
    Placement placement = Placement::Tiled;
};

} // namespace platform
