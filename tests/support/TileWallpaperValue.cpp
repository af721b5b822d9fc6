// SPDX-License-Identifier: GPL-3.0-or-later
#include "TileWallpaperValue.h"

#include "platform/WindowsApi.h"

#include <QTest>

using namespace platform;

QByteArray tileWallpaperValue()
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return "no key";
    char value[16] = {};
    DWORD size = sizeof value;
    const LONG result
        = RegQueryValueExA(key, "TileWallpaper", nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size);
    RegCloseKey(key);
    return result == ERROR_SUCCESS ? QByteArray(value) : QByteArray();
}

void setTileWallpaper(const char* value)
{
    HKEY key = nullptr;
    QCOMPARE(
        RegOpenKeyExA(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, KEY_SET_VALUE, &key), ERROR_SUCCESS);
    const LONG result = RegSetValueExA(key, "TileWallpaper", 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
        static_cast<DWORD>(qstrlen(value) + 1));
    RegCloseKey(key);
    QCOMPARE(result, ERROR_SUCCESS);
}
