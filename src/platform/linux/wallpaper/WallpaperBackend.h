// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "WallpaperRequest.h"

#include <QString>

namespace platform {

// One way of setting the running desktop's wallpaper.
class WallpaperBackend {
public:
    virtual ~WallpaperBackend() = default;

    // A short name ("gnome", "kde", "x11" …), as TESSALO_WALLPAPER_BACKEND takes it.
    virtual QString name() const = 0;

    // Makes the desktop show the request's picture, also when a picture of the
    // same name was shown before. Returns false, with a reason in `error`, when
    // the desktop did not take it; the wallpaper shown before then stays.
    virtual bool apply(const WallpaperRequest& request, QString* error) = 0;
};

} // namespace platform
