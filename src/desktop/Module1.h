// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/WindowsApi.h"

#include <QString>

// The wallpaper procedures.
namespace Module1 {

// Writes TileWallpaper = TileFlag and WallpaperStyle = "0" (together: tiled,
// whatever style was chosen before) under HKEY_CURRENT_USER\Control Panel\Desktop,
// then makes WallpaperPath the desktop wallpaper. When a value cannot be
// written the wallpaper is left as it was. Returns whether the desktop took
// the file; on failure `failure` (when given) gets a message naming the value
// and the reason, or stays empty when the desktop refused the file.
bool SetWallpaper(const QString& WallpaperPath, const QString& TileFlag, QString* failure = nullptr);

// Writes Value as a REG_SZ named ValueName in the key KeyName below hKey.
// Writes nothing when the key cannot be opened for setting values. Returns
// ERROR_SUCCESS when the value was written, else the error.
platform::LONG SetKeyValue(
    platform::HKEY hKey, const QString& KeyName, const QString& ValueName, const QString& Value);

} // namespace Module1
