// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up only: the application, the real system services, the main window,
// the picture named on the command line.
#include "about/HelpViewerOnDemand.h"
#include "platform/ProcessEnd.h"
#include "platform/ProgramArguments.h"
#include "platform/QtClipboard.h"
#include "platform/QtFileDialog.h"
#include "platform/QtMessageBox.h"
#include "platform/QtProgramLauncher.h"
#include "platform/StartupEnvironment.h"
#include "ui/ApplicationSetup.h"
#include "ui/BackgroundRead.h"
#include "ui/CommandLine.h"
#include "ui/frmMain.h"

#include <QApplication>
#include <QDebug>
#include <QTimer>

#include <vector>

int main(int argc, char* argv[])
{
    // Every argument as the system gave it, before Qt takes its options out
    // of argv; Qt is shown only those before "--", so a picture named after
    // it is never taken for one of Qt's options.
    const QStringList arguments = platform::programArguments(argc, argv);
    int qtArgc = CommandLine::qtArgumentCount(arguments);
    const std::vector<char*> shownToQt(argv, argv + qtArgc);
    QApplication app(qtArgc, argv);
    const QList<int> leftByQt = CommandLine::leftByQt(shownToQt, argv, qtArgc);
    for (const QString& file : CommandLine::filesTakenByQt(arguments, leftByQt)) {
        qWarning().noquote() << QStringLiteral("tessalo: 「%1」は Qt のオプションとして扱いました。"
                                               "このファイルを開くには: tessalo -- %1")
                                    .arg(file);
    }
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
    const QString picture = CommandLine::picturePath(CommandLine::pictures(arguments, leftByQt));
    if (!picture.isEmpty())
        QTimer::singleShot(0, &window, [&window, picture] { window.openPictureFile(picture); });
    const int status = app.exec();
    // The last window was closed (or the program ended) while a picture was
    // still being read: the read cannot be stopped, and the services, the
    // application and Qt's libraries must not be torn down under it. Every
    // file the program writes is whole on the disk by now.
    if (BackgroundRead::anyThreadRunning())
        platform::endProcessAtOnce(status);
    return status;
}
