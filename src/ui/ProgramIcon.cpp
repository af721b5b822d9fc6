// SPDX-License-Identifier: GPL-3.0-or-later
#include "ProgramIcon.h"

#include "ProgramIconPixels.h"

#include <QImage>
#include <QPixmap>

namespace {
// Built from raw pixels: no image decoder, so no image plug-ins are looked up at start.
QPixmap pixmapOf(const unsigned char* rgb, int size)
{
    const QImage image(rgb, size, size, size * 3, QImage::Format_RGB888);
    return QPixmap::fromImage(image.copy());
}
} // namespace

QIcon programIcon()
{
    QIcon icon;
    icon.addPixmap(pixmapOf(programicon::kPixels16, programicon::kSize16));
    icon.addPixmap(pixmapOf(programicon::kPixels32, programicon::kSize32));
    return icon;
}
