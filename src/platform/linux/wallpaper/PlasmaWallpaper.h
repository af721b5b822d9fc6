// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "WallpaperBackend.h"

#include <QList>
#include <QMap>
#include <QPoint>
#include <QRect>
#include <QSize>

namespace platform {

// KDE Plasma: a desktop script run by plasmashell over D-Bus.
//
// Plasma's image plugin tiles a picture 1:1, but lays the grid out from the
// middle of each screen: a tile's left edge at (screen width − tile width) / 2
// (rounded toward zero), and so for the top edge. Each screen is therefore
// given the tile shifted so that this centred grid shows the tiling from the
// top-left corner of the whole screen, as Windows does; the screens are asked
// of plasmashell itself, in its own coordinates.
class PlasmaWallpaper : public WallpaperBackend {
public:
    QString name() const override { return QStringLiteral("kde"); }
    bool apply(const WallpaperRequest& request, QString* error) override;

    // One of plasmashell's desktops and the screen it covers.
    struct Screen {
        int number = 0;
        QRect geometry;
    };

    // The script that lists the desktops and their screens as JSON.
    static QString screensScript();
    // What that script printed; no entry for a desktop on no screen.
    static QList<Screen> parseScreens(const QString& printed);

    // How far to shift a `tile`-sized picture (QPoint for tiledPicture())
    // for Plasma's centred grid on `screen` to show the tiling from (0, 0).
    static QPoint shiftFor(const QRect& screen, QSize tile);

    // The script that shows, on every desktop, the picture of its screen
    // number in `imageUrls` (the one under -1 where there is none). Up to
    // Plasma 6.5 the image plugin tiles with FillMode 3; from 6.6 on only
    // the tiled plugin does, and the script fails when that is not installed.
    static QString script(const QMap<int, QString>& imageUrls, WallpaperRequest::Placement placement,
        bool tiledPluginInstalled);

    // Whether kdeplasma-addons' tiled wallpaper plugin is installed.
    static bool tiledPluginInstalled();

    // `text` as a JavaScript string literal, in quotes, in plain ASCII.
    static QString javaScriptString(const QString& text);
};

} // namespace platform
