// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/WindowsApi.h"

#include <QString>

// The wallpaper procedures.
namespace Module1 {

// Writes TileWallpaper = TileFlag under HKEY_CURRENT_USER\Control Panel\Desktop,
// then makes WallpaperPath the desktop wallpaper. The tiling value is written
// first so the new wallpaper is shown tiled; a failure to write it does not
// stop the wallpaper. Returns whether the desktop took the file.
bool SetWallpaper(const QString& WallpaperPath, const QString& TileFlag);

// Writes Value as a REG_SZ named ValueName in the key KeyName below hKey.
// Writes nothing when the key cannot be opened for setting values.
void SetKeyValue(platform::HKEY hKey, const QString& KeyName, const QString& ValueName, const QString& Value);

} // namespace Module1
