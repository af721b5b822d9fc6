// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>

// The tiling value `TileWallpaper` under HKEY_CURRENT_USER\Control Panel\Desktop:
// "no key" when the key cannot be opened, empty when the value cannot be read.
QByteArray tileWallpaperValue();

// Writes it as REG_SZ; a failure fails the calling test.
void setTileWallpaper(const char* value);
