// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up only: the application, the real system services, the main window,
// the picture named on the command line.
#include "about/HelpViewerOnDemand.h"
#include "platform/QtClipboard.h"
#include "platform/QtFileDialog.h"
#include "platform/QtMessageBox.h"
#include "platform/QtProgramLauncher.h"
#include "platform/StartupEnvironment.h"
#include "ui/ApplicationSetup.h"
#include "ui/CommandLine.h"
#include "ui/frmMain.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    setUpApplication();

    platform::QtMessageBox messages;
    // Before anything is read or written under those folders.
    if (const QString variable = platform::pathVariableThatCannotBeUsed(); !variable.isEmpty()) {
        messages.show(platform::pathVariableMessage(variable), QStringLiteral("Tessalo"));
        return 1;
    }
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
