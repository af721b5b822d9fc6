// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "WallpaperBackend.h"

namespace platform {

// For sessions whose wallpaper we cannot set (an unknown Wayland compositor,
// no display at all): every request fails.
class NullWallpaper : public WallpaperBackend {
public:
    QString name() const override { return QStringLiteral("none"); }
    bool apply(const WallpaperRequest&, QString* error) override
    {
        if (error)
            *error = QStringLiteral("no supported desktop was found");
        return false;
    }
};

} // namespace platform
