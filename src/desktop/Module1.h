// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/WindowsApi.h"

#include <QString>

// The wallpaper procedures.
namespace Module1 {

struct WallpaperResult {
    // What SetKeyValue gave for the first tiling value it could not write;
    // ERROR_SUCCESS when both were written.
    platform::LONG keyResult = platform::ERROR_SUCCESS;
    // The desktop took the file.
    bool applied = false;
};

// Writes TileWallpaper = TileFlag and WallpaperStyle = "0" (together: tiled,
// whatever style was chosen before) under HKEY_CURRENT_USER\Control Panel\Desktop,
// then makes WallpaperPath the desktop wallpaper. The tiling values are written
// first so the new wallpaper is shown tiled; when one cannot be written the
// wallpaper is left as it is (it would not be shown as asked).
WallpaperResult SetWallpaper(const QString& WallpaperPath, const QString& TileFlag);

// Writes Value as a REG_SZ named ValueName in the key KeyName below hKey.
// Returns ERROR_SUCCESS, or the result of RegOpenKeyExA or RegSetValueExA
// that failed (nothing is written when the key cannot be opened).
platform::LONG SetKeyValue(
    platform::HKEY hKey, const QString& KeyName, const QString& ValueName, const QString& Value);

} // namespace Module1
