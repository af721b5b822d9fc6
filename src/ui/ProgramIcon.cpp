// SPDX-License-Identifier: GPL-3.0-or-later
#include "ProgramIcon.h"

QIcon programIcon()
{
    // The images are compiled into this static library; registering them
    // here keeps the linker from dropping them.
    Q_INIT_RESOURCE(tessalo);
    QIcon icon;
    icon.addFile(QStringLiteral(":/icons/tessalo-16.png"), QSize(16, 16));
    icon.addFile(QStringLiteral(":/icons/tessalo-32.png"), QSize(32, 32));
    return icon;
}
