// SPDX-License-Identifier: GPL-3.0-or-later
#include "WallpaperCopies.h"

#include "platform/linux/wallpaper/WallpaperCopy.h"

#include <QDir>
#include <QFileInfo>

// Lists the files in the folder of `original`, hidden ones included, and returns the paths of
// those whose names WallpaperCopy::isCopyOf() accepts.
QStringList wallpaperCopiesOf(const QString& original)
{
    QStringList copies;
    const QDir folder = QFileInfo(original).dir();
    for (const QString& entry : folder.entryList(QDir::Files | QDir::Hidden)) {
        if (platform::WallpaperCopy::isCopyOf(entry, original))
            copies << folder.filePath(entry);
    }
    return copies;
}
