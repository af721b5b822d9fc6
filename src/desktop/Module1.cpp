// SPDX-License-Identifier: GPL-3.0-or-later
#include "Module1.h"

#include <QByteArray>

#include <utility>

namespace Module1 {

WallpaperResult SetWallpaper(
    const QString& WallpaperPath, const QString& TileFlag, const std::function<bool()>& placeFile)
{
    WallpaperResult result;
    const QString keyName = QStringLiteral("Control Panel\\Desktop");
    // TileWallpaper alone does not tile while WallpaperStyle says fill or fit.
    const std::pair<QString, QString> values[] = { { QStringLiteral("TileWallpaper"), TileFlag },
        { QStringLiteral("WallpaperStyle"), QStringLiteral("0") } };
    for (const auto& [name, value] : values) {
        result.keyResult = SetKeyValue(platform::HKEY_CURRENT_USER, keyName, name, value);
        if (result.keyResult != platform::ERROR_SUCCESS)
            return result;
    }
    result.filePlaced = !placeFile || placeFile();
    if (!result.filePlaced)
        return result;
    // The A entry points take UTF-8 on every system (wide calls underneath on Windows).
    QByteArray path = WallpaperPath.toUtf8();
    result.applied = platform::SystemParametersInfoA(platform::SPI_SETDESKWALLPAPER, 0, path.data(),
                         platform::SPIF_UPDATEINIFILE | platform::SPIF_SENDCHANGE)
        != 0;
    return result;
}

platform::LONG SetKeyValue(
    platform::HKEY hKey, const QString& KeyName, const QString& ValueName, const QString& Value)
{
    platform::HKEY key = nullptr;
    const QByteArray keyName = KeyName.toUtf8();
    const platform::LONG opened
        = platform::RegOpenKeyExA(hKey, keyName.constData(), 0, platform::KEY_SET_VALUE, &key);
    if (opened != platform::ERROR_SUCCESS)
        return opened;
    const QByteArray valueName = ValueName.toUtf8();
    const QByteArray value = Value.toUtf8();
    // The length counts the terminating NUL, which QByteArray keeps after the data.
    const platform::LONG written = platform::RegSetValueExA(key, valueName.constData(), 0, platform::REG_SZ,
        reinterpret_cast<const platform::BYTE*>(value.constData()),
        static_cast<platform::DWORD>(value.size() + 1));
    platform::RegCloseKey(key);
    return written;
}

} // namespace Module1
