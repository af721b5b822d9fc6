// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QPoint>
#include <QSize>
#include <QString>

namespace platform {

// What a desktop that cannot tile a picture from the screen's corner is given
// instead: the tiling itself, rendered.

// `tile` repeated edge to edge over a picture of `size`, so that the pixel at
// (x, y) is the tile's pixel at ((x + shift.x) mod width, (y + shift.y) mod
// height). Null when `size` is empty or too large to hold.
QImage tiledPicture(const QImage& tile, QSize size, QPoint shift = {});

// The screen-sized picture's file for the wallpaper file `wallpaperPath`: one
// file beside it ("万華鏡.bmp" gives "万華鏡-画面.png"), replaced at every use.
QString screenPicturePath(const QString& wallpaperPath);

// Writes `picture` as a PNG file at `path` through a ReplacingFile: the file
// reaches the disk whole or the old one stays. False, with the reason, when
// it cannot be written.
bool writePngFile(const QImage& picture, const QString& path, QString* error = nullptr);

} // namespace platform
