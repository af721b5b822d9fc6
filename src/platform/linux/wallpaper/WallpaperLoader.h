// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "WallpaperBackend.h"

#include <QProcessEnvironment>

#include <memory>

namespace platform {

// The backend for the session described by `environment`: the first desktop
// recognised in XDG_CURRENT_DESKTOP (a ':'-separated list), then in
// XDG_SESSION_DESKTOP and DESKTOP_SESSION, then KDE_FULL_SESSION, SWAYSOCK;
// another Wayland session gets "none", a bare X display "x11".
// TESSALO_WALLPAPER_BACKEND (for tests) names the backend outright.
QString wallpaperBackendName(const QProcessEnvironment& environment);

// The backend of that name ("gnome", "unity", "cinnamon", "mate", "kde", "xfce", "lxqt",
// "lxde", "sway", "x11"); any other name gives one that always fails.
std::unique_ptr<WallpaperBackend> createWallpaperBackend(const QString& name);

std::unique_ptr<WallpaperBackend> loadWallpaperBackend(
    const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());

// Sets the running desktop's wallpaper with the backend of this session.
// Returns false (and the old wallpaper stays) when the desktop did not take it.
bool setDesktopWallpaper(const WallpaperRequest& request);

} // namespace platform
