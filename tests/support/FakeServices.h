// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "FakeClipboard.h"
#include "FakeHelpViewer.h"
#include "ReadGate.h"
#include "RecordingProgramLauncher.h"
#include "ScriptedFileDialog.h"
#include "ScriptedMessageBox.h"
#include "picture/PictureFile.h"
#include "ui/frmMain.h"

// Every system service the main window takes, as fakes, in one place:
//
//   FakeServices fakes;
//   frmMain window(fakes.services());
//   fakes.dialogs.answer(path);
//   QTest::mouseClick(window.findChild<QPushButton*>("cmdLoad"), Qt::LeftButton);
//
// Ending the program is counted in endRequests instead of leaving the event loop.
// Picture files are read by `readPictureFile` (the program's reader unless a
// test says otherwise); they and the clipboard's picture pass `gate` first.
struct FakeServices {
    ScriptedMessageBox messages;
    ScriptedFileDialog dialogs;
    FakeClipboard clipboard { &gate };
    FakeHelpViewer help;
    RecordingProgramLauncher launcher;
    ReadGate gate;
    int endRequests = 0;
    std::function<std::optional<tile::Picture>(
        const QString& path, const picture::PictureReadOptions& options, QString* error)>
        readPictureFile = [](const QString& path, const picture::PictureReadOptions& options,
                              QString* error) { return picture::readPictureFile(path, options, error); };

    frmMain::Services services()
    {
        return { messages, dialogs, clipboard, help, launcher, [this] { ++endRequests; },
            [this](const QString& path, const picture::PictureReadOptions& options, QString* error) {
                gate.pass();
                return readPictureFile(path, options, error);
            } };
    }
};
