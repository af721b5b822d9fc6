// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "WallpaperBackend.h"

namespace platform {

// KDE Plasma: a desktop script run by plasmashell over D-Bus.
class PlasmaWallpaper : public WallpaperBackend {
public:
    QString name() const override { return QStringLiteral("kde"); }
    bool apply(const WallpaperRequest& request, QString* error) override;

    // The script that shows `imageUrl` on every desktop. Up to Plasma 6.5 the
    // image plugin tiles with FillMode 3; from 6.6 on only the tiled plugin
    // does, and the script fails when that is not installed.
    static QString script(
        const QString& imageUrl, WallpaperRequest::Placement placement, bool tiledPluginInstalled);

    // Whether kdeplasma-addons' tiled wallpaper plugin is installed.
    static bool tiledPluginInstalled();

    // `text` as a JavaScript string literal, in quotes, in plain ASCII.
    static QString javaScriptString(const QString& text);
};

} // namespace platform
