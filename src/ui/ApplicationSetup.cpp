// SPDX-License-Identifier: GPL-3.0-or-later
#include "ApplicationSetup.h"

#include "ProgramIcon.h"
#include "StartupStyle.h"
#include "platform/QtTranslations.h"

#include <QApplication>

void setUpApplication()
{
    QApplication::setStyle(new StartupStyle);
    QApplication::setApplicationName(QStringLiteral("Tessalo"));
    QApplication::setWindowIcon(programIcon());
    // Qt's dialogs and buttons speak the system's language (Japanese on a
    // Japanese desktop), as the system's own dialogs do.
    platform::installQtTranslations(QLocale::system());
}
