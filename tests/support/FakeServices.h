// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "FakeClipboard.h"
#include "FakeHelpViewer.h"
#include "RecordingProgramLauncher.h"
#include "ScriptedFileDialog.h"
#include "ScriptedMessageBox.h"
#include "ui/frmMain.h"

// Every system service the main window takes, as fakes, in one place:
//
//   FakeServices fakes;
//   frmMain window(fakes.services());
//   fakes.dialogs.answer(path);
//   QTest::mouseClick(window.findChild<QPushButton*>("cmdLoad"), Qt::LeftButton);
//
// Ending the program is counted in endRequests instead of leaving the event loop.
struct FakeServices {
    ScriptedMessageBox messages;
    ScriptedFileDialog dialogs;
    FakeClipboard clipboard;
    FakeHelpViewer help;
    RecordingProgramLauncher launcher;
    int endRequests = 0;

    frmMain::Services services()
    {
        return { messages, dialogs, clipboard, help, launcher, [this] { ++endRequests; } };
    }
};
