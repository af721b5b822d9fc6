// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up only: the application, the real system services, the main window,
// the picture named on the command line.
#include "about/HelpViewerOnDemand.h"
#include "platform/QtClipboard.h"
#include "platform/QtFileDialog.h"
#include "platform/QtMessageBox.h"
#include "platform/QtProgramLauncher.h"
#include "ui/CommandLine.h"
#include "ui/ProgramIcon.h"
#include "ui/StartupStyle.h"
#include "ui/frmMain.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setStyle(new StartupStyle);
    QApplication::setApplicationName(QStringLiteral("Tessalo"));
    QApplication::setWindowIcon(programIcon());

    platform::QtMessageBox messages;
    platform::QtFileDialog fileDialog;
    platform::QtClipboard clipboard;
    platform::QtProgramLauncher launcher;
    HelpViewerOnDemand helpViewer(messages);

    frmMain window({ .messages = messages,
        .fileDialog = fileDialog,
        .clipboard = clipboard,
        .helpViewer = helpViewer,
        .launcher = launcher });
    window.show();
    // A picture named on the command line opens once the window is up, as
    // if chosen in the open dialog; one that cannot be read says so, and the
    // program starts empty.
    const QString picture = CommandLine::picturePath(QCoreApplication::arguments());
    if (!picture.isEmpty())
        QTimer::singleShot(0, &window, [&window, picture] { window.openPictureFile(picture); });
    return app.exec();
}
