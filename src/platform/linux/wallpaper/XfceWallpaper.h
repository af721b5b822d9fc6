// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "WallpaperBackend.h"

#include <QStringList>

namespace platform {

// XFCE: the xfce4-desktop channel of xfconf, over D-Bus.
class XfceWallpaper : public WallpaperBackend {
public:
    // The names of the monitors present (QScreen::name()); empty: ask the
    // application's screens when applying.
    explicit XfceWallpaper(QStringList monitors = {});

    QString name() const override { return QStringLiteral("xfce"); }
    bool apply(const WallpaperRequest& request, QString* error) override;

private:
    QStringList m_monitors;
};

} // namespace platform
