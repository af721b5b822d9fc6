// SPDX-License-Identifier: GPL-3.0-or-later
#include "ApplicationSetup.h"

#include "ProgramIcon.h"
#include "StartupStyle.h"
#include "platform/JapaneseFonts.h"
#include "platform/QtTranslations.h"

#include <QApplication>

void setUpApplication()
{
    QApplication::setStyle(new StartupStyle);
    QApplication::setApplicationName(QStringLiteral("Tessalo"));
    QApplication::setWindowIcon(programIcon());
    // Message boxes (the program's and Qt's own) in the Gothic face of the
    // rest, not in the system's message font: under wine that is a face
    // the system only substitutes, which Qt resolves to a serif one.
    QApplication::setFont(platform::proportionalGothicFont(9), "QMessageBox");
    // Qt's dialogs and buttons speak the system's language (Japanese on a
    // Japanese desktop), as the system's own dialogs do.
    platform::installQtTranslations(QLocale::system());
}
