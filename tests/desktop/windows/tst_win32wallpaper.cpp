// SPDX-License-Identifier: GPL-3.0-or-later
// The wallpaper procedures on the real system: both tiling values written
// under HKEY_CURRENT_USER\Control Panel\Desktop, then the file (a Japanese
// name in the per-user folder) taken by SystemParametersInfo, which reads the
// same path back; a file the system refuses is reported.
#include "desktop/Module1.h"

#include <QDir>
#include <QImage>
#include <QTest>

#include <array>

namespace p = platform;

namespace {

QString desktopValue(const wchar_t* name)
{
    std::array<wchar_t, 512> buffer {};
    DWORD size = sizeof buffer;
    if (::RegGetValueW(p::HKEY_CURRENT_USER, L"Control Panel\\Desktop", name, RRF_RT_REG_SZ, nullptr,
            buffer.data(), &size)
        != p::ERROR_SUCCESS)
        return QStringLiteral("(none)");
    return QString::fromWCharArray(buffer.data());
}

QString systemWallpaper()
{
    std::array<wchar_t, MAX_PATH> buffer {};
    if (!::SystemParametersInfoW(SPI_GETDESKWALLPAPER, static_cast<UINT>(buffer.size()), buffer.data(), 0))
        return QStringLiteral("(failed)");
    return QString::fromWCharArray(buffer.data());
}

QString wallpaperFolder()
{
    std::array<char, 260> buffer {};
    const p::UINT length = p::GetWindowsDirectoryA(buffer.data(), static_cast<p::UINT>(buffer.size()));
    return QString::fromUtf8(buffer.data(), length);
}

} // namespace

class tst_Win32Wallpaper : public QObject {
    Q_OBJECT
private slots:
    void setsTheTiledWallpaper();
    void aFileTheSystemRefusesIsReported();
    void aValueThatCannotBeWrittenIsReported();
};

void tst_Win32Wallpaper::setsTheTiledWallpaper()
{
    // Fill, as a user may have chosen before.
    QCOMPARE(::RegSetKeyValueW(
                 p::HKEY_CURRENT_USER, L"Control Panel\\Desktop", L"WallpaperStyle", p::REG_SZ, L"10", 6),
        p::ERROR_SUCCESS);
    const QString path = wallpaperFolder() + QStringLiteral("\\万華鏡.bmp");
    QImage tile(20, 14, QImage::Format_RGB32);
    tile.fill(QColor(10, 120, 200));
    QVERIFY(tile.save(path, "BMP"));

    const Module1::WallpaperResult result = Module1::SetWallpaper(path, QStringLiteral("1"));
    QCOMPARE(result.keyResult, p::ERROR_SUCCESS);
    QVERIFY(result.applied);
    QCOMPARE(desktopValue(L"TileWallpaper"), QStringLiteral("1"));
    QCOMPARE(desktopValue(L"WallpaperStyle"), QStringLiteral("0"));
    QCOMPARE(systemWallpaper(), path);
}

void tst_Win32Wallpaper::aFileTheSystemRefusesIsReported()
{
    const QString before = systemWallpaper();
    const QString missing = wallpaperFolder() + QStringLiteral("\\無い\\万華鏡.bmp");
    const Module1::WallpaperResult result = Module1::SetWallpaper(missing, QStringLiteral("1"));
    // Not a registry failure: the desktop refused the file.
    QCOMPARE(result.keyResult, p::ERROR_SUCCESS);
    QVERIFY(!result.applied);
    QCOMPARE(systemWallpaper(), before);
}

void tst_Win32Wallpaper::aValueThatCannotBeWrittenIsReported()
{
    QCOMPARE(Module1::SetKeyValue(p::HKEY_CURRENT_USER, QStringLiteral("Control Panel\\無い"),
                 QStringLiteral("TileWallpaper"), QStringLiteral("1")),
        p::ERROR_FILE_NOT_FOUND);
    HKEY key = nullptr;
    QCOMPARE(::RegOpenKeyExW(p::HKEY_CURRENT_USER, L"Control Panel\\無い", 0, p::KEY_READ, &key),
        p::ERROR_FILE_NOT_FOUND);
}

QTEST_GUILESS_MAIN(tst_Win32Wallpaper)
#include "tst_win32wallpaper.moc"
