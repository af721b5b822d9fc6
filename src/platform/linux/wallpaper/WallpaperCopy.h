// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace platform {

// A fresh, uniquely named copy of a wallpaper file, next to it and hidden
// (".<name>-<16 hex digits>.<suffix>"). Desktops that cache a picture by its
// path, or ignore a setting that did not change, are pointed at such a copy,
// so a file rewritten under the same name is shown anew.
//
// The copy is removed again when the object goes away, unless commit() was
// called; commit() removes the copies made before it instead, so exactly one
// copy stays: the one the desktop shows.
class WallpaperCopy {
public:
    // Nothing when the folder cannot take a copy.
    static std::optional<WallpaperCopy> make(const QString& path);
    // A file named as such a copy of `path` that holds `content` instead
    // (the picture made for one screen, say).
    static std::optional<WallpaperCopy> make(const QString& path, const QByteArray& content);

    WallpaperCopy(WallpaperCopy&& other) noexcept;
    WallpaperCopy& operator=(WallpaperCopy&& other) noexcept;
    WallpaperCopy(const WallpaperCopy&) = delete;
    WallpaperCopy& operator=(const WallpaperCopy&) = delete;
    ~WallpaperCopy();

    QString path() const { return m_copy; }

    // The desktop shows this copy now: the older copies of the same file go.
    void commit();
    // The desktop shows these copies of one file now (one for each screen):
    // every other copy of it goes.
    static void commit(std::vector<WallpaperCopy>& shown);
    // Keeps this copy and the older ones (some of the desktop may show either).
    void keep() { m_committed = true; }

    // Whether `fileName` names a copy of `original` (either one made by us).
    static bool isCopyOf(const QString& fileName, const QString& original);

private:
    WallpaperCopy(QString original, QString copy);
    QString m_original;
    QString m_copy;
    bool m_committed = false;
};

} // namespace platform
