// SPDX-License-Identifier: GPL-3.0-or-later
#include "TileWallpaperValue.h"

#include "platform/WindowsApi.h"

#include <QTest>

// Qualified: on Windows the system's functions of the same names are global.
namespace p = platform;

// Reads and writes the desktop's tiling value directly through the registry functions of
// `platform`, opening the key for each call with just the access that call needs.
QByteArray tileWallpaperValue()
{
    p::HKEY key = nullptr;
    if (p::RegOpenKeyExA(p::HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, p::KEY_QUERY_VALUE, &key)
        != p::ERROR_SUCCESS)
        return "no key";
    // A value longer than this buffer makes the query fail, which gives an empty result.
    char value[16] = {};
    p::DWORD size = sizeof value;
    const p::LONG result = p::RegQueryValueExA(
        key, "TileWallpaper", nullptr, nullptr, reinterpret_cast<p::BYTE*>(value), &size);
    p::RegCloseKey(key);
    return result == p::ERROR_SUCCESS ? QByteArray(value) : QByteArray();
}

void setTileWallpaper(const char* value)
{
    p::HKEY key = nullptr;
    QCOMPARE(p::RegOpenKeyExA(p::HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, p::KEY_SET_VALUE, &key),
        p::ERROR_SUCCESS);
    // The size counts the terminating zero, as REG_SZ data should.
    const p::LONG result = p::RegSetValueExA(key, "TileWallpaper", 0, p::REG_SZ,
        reinterpret_cast<const p::BYTE*>(value), static_cast<p::DWORD>(qstrlen(value) + 1));
    // Closed before the check, because a failing QCOMPARE returns at once and would leave the key
    // open.
    p::RegCloseKey(key);
    QCOMPARE(result, p::ERROR_SUCCESS);
}
