// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "WallpaperBackend.h"

#include <QStringList>

namespace platform {

// Desktops set through their own command-line tool, started with an argument
// list (never through a shell): LXQt's pcmanfm-qt, LXDE's pcmanfm and sway's
// swaymsg.
class ProcessWallpaper : public WallpaperBackend {
public:
    enum class Desktop { Lxqt, Lxde, Sway };
    explicit ProcessWallpaper(Desktop desktop);

    QString name() const override;
    bool apply(const WallpaperRequest& request, QString* error) override;

    // The program and its arguments for showing `file`, or an empty list when
    // `file` cannot be passed safely (sway reads its command as words that it
    // expands like a shell, so only plain path characters may go in).
    QStringList command(const QString& file, WallpaperRequest::Placement placement) const;

private:
    Desktop m_desktop;
};

} // namespace platform
