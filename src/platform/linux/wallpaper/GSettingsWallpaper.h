// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "WallpaperBackend.h"

#include <QSize>

namespace platform {

// The desktops that keep their background in GSettings: GNOME and its
// relatives (org.gnome.desktop.background), Cinnamon and MATE.
//
// GNOME Shell, and Budgie and Pantheon on the same mutter background code,
// do not tile a picture: mutter maps one copy over the whole screen. There
// the tiling itself is rendered, repeated from the top-left corner, into a
// picture of the screen's size in device pixels (screenPicturePath() beside
// the request's file, replaced at every use), and that picture is shown
// 'spanned', which maps it 1:1 over all monitors. Unity (gnome-settings'
// own drawing), Cinnamon and MATE tile the stored tile from the corner
// themselves and get the tile.
class GSettingsWallpaper : public WallpaperBackend {
public:
    enum class Desktop { Gnome, Unity, Cinnamon, Mate };
    // `screen`: the screen's size to render for; empty asks the desktop (desktopScreenSize()).
    explicit GSettingsWallpaper(Desktop desktop, QSize screen = {});

    QString name() const override;
    bool apply(const WallpaperRequest& request, QString* error) override;

private:
    Desktop m_desktop;
    QSize m_screen;
};

} // namespace platform
