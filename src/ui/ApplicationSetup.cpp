// SPDX-License-Identifier: GPL-3.0-or-later
#include "ApplicationSetup.h"

#include "ProgramIcon.h"
#include "StartupStyle.h"

#include <QApplication>

void setUpApplication(QApplication& app)
{
    Q_UNUSED(app);
    QApplication::setStyle(new StartupStyle);
    QApplication::setApplicationName(QStringLiteral("Tessalo"));
    QApplication::setWindowIcon(programIcon());
}
