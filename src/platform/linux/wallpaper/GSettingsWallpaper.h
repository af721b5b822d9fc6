// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "WallpaperBackend.h"

namespace platform {

// The desktops that keep their background in GSettings: GNOME and its
// relatives (org.gnome.desktop.background), Cinnamon and MATE.
class GSettingsWallpaper : public WallpaperBackend {
public:
    enum class Desktop { Gnome, Cinnamon, Mate };
    explicit GSettingsWallpaper(Desktop desktop);

    QString name() const override;
    bool apply(const WallpaperRequest& request, QString* error) override;

private:
    Desktop m_desktop;
};

} // namespace platform
