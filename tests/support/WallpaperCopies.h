// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

// The fresh copies that the wallpaper backends made of `original`, in its folder.
QStringList wallpaperCopiesOf(const QString& original);
