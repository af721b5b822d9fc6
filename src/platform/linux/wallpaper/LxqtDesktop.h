// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

// LXQt's desktop, pcmanfm-qt: where its settings are, and making the running
// one keep a wallpaper mode.
//
// pcmanfm-qt (1.2 in Debian 12) shows a mode given by --wallpaper-mode but
// keeps the mode it started with in memory and writes that back into its
// settings.conf whenever it saves them (after each wallpaper, and when it
// ends): after its restart (the next login) the tile would not be tiled.
class LxqtDesktop {
public:
    // Makes the mode stick: writes WallpaperMode into the running desktop's
    // profile (settings.conf, every other line as it was) and, when that
    // desktop still keeps another mode and shows nothing but the desktop (no
    // file manager window of its own would close), restarts it on the
    // stored settings. False, with the reason, when the settings cannot be
    // written.
    static bool keepWallpaperMode(const QByteArray& mode, QString* error);

    // `content` (settings.conf as it is, or empty) with WallpaperMode in
    // [Desktop] set to `mode`; every other line stays as it was.
    static QByteArray withWallpaperMode(const QByteArray& content, const QByteArray& mode);
    // The WallpaperMode that `content` keeps in [Desktop], or empty.
    static QByteArray wallpaperMode(const QByteArray& content);
};

} // namespace platform
