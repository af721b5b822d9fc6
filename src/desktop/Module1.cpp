// SPDX-License-Identifier: GPL-3.0-or-later
#include "Module1.h"

#include <QByteArray>
#include <QFile>

namespace Module1 {

bool SetWallpaper(const QString& WallpaperPath, const QString& TileFlag)
{
    SetKeyValue(platform::HKEY_CURRENT_USER, QStringLiteral("Control Panel\\Desktop"),
        QStringLiteral("TileWallpaper"), TileFlag);
    QByteArray path = QFile::encodeName(WallpaperPath);
    return platform::SystemParametersInfoA(platform::SPI_SETDESKWALLPAPER, 0, path.data(),
               platform::SPIF_UPDATEINIFILE | platform::SPIF_SENDCHANGE)
        != 0;
}

void SetKeyValue(platform::HKEY hKey, const QString& KeyName, const QString& ValueName, const QString& Value)
{
    platform::HKEY key = nullptr;
    const QByteArray keyName = KeyName.toUtf8();
    if (platform::RegOpenKeyExA(hKey, keyName.constData(), 0, platform::KEY_SET_VALUE, &key)
        != platform::ERROR_SUCCESS)
        return;
    const QByteArray valueName = ValueName.toUtf8();
    const QByteArray value = Value.toUtf8();
    // The length counts the terminating NUL, which QByteArray keeps after the data.
    platform::RegSetValueExA(key, valueName.constData(), 0, platform::REG_SZ,
        reinterpret_cast<const platform::BYTE*>(value.constData()),
        static_cast<platform::DWORD>(value.size() + 1));
    platform::RegCloseKey(key);
}

} // namespace Module1
