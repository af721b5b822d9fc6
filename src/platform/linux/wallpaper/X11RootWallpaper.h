// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "WallpaperBackend.h"

#include <QByteArray>

namespace platform {

// A bare X11 display: the picture becomes the root window's background, in
// a screen-sized pixmap that outlives this program (RetainPermanent) and is
// announced through _XROOTPMAP_ID and ESETROOT_PMAP_ID, as root-window
// setters do. Uses an X connection of its own: retaining resources on the
// toolkit's connection would keep all of the program's windows alive.
class X11RootWallpaper : public WallpaperBackend {
public:
    // `display` as in DISPLAY; empty: the DISPLAY of the environment.
    explicit X11RootWallpaper(QByteArray display = {});

    QString name() const override { return QStringLiteral("x11"); }
    bool apply(const WallpaperRequest& request, QString* error) override;

private:
    QByteArray m_display;
};

} // namespace platform
