// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/WindowsApi.h"

#include <QString>

#include <functional>

// The wallpaper procedures.
namespace Module1 {

struct WallpaperResult {
    // What SetKeyValue gave for the first tiling value it could not write;
    // ERROR_SUCCESS when both were written.
    platform::LONG keyResult = platform::ERROR_SUCCESS;
    // The wallpaper file was put in place (or nothing had to be).
    bool filePlaced = false;
    // The desktop took the file.
    bool applied = false;
};

// Writes TileWallpaper = TileFlag and WallpaperStyle = "0" (together: tiled,
// whatever style was chosen before) under HKEY_CURRENT_USER\Control Panel\Desktop,
// then puts the wallpaper file in place with `placeFile` (when given), then
// makes WallpaperPath the desktop wallpaper. The tiling values come first so
// the new wallpaper is shown tiled. When one cannot be written, neither the
// file nor the wallpaper changes (it would not be shown as asked); when the
// file cannot be put in place, the wallpaper is left as it is.
WallpaperResult SetWallpaper(
    const QString& WallpaperPath, const QString& TileFlag, const std::function<bool()>& placeFile = {});

// Writes Value as a REG_SZ named ValueName in the key KeyName below hKey.
// Returns ERROR_SUCCESS, or the result of RegOpenKeyExA or RegSetValueExA
// that failed (nothing is written when the key cannot be opened).
platform::LONG SetKeyValue(
    platform::HKEY hKey, const QString& KeyName, const QString& ValueName, const QString& Value);

} // namespace Module1
