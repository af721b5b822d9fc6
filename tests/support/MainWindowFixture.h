// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "FakeServices.h"
#include "MainWindowDriver.h"

#include <QTemporaryDir>

// A main window on its fakes, shown and active, with a driver and a
// temporary folder for the pictures a test writes:
//
//   MainWindowFixture f;
//   f.ui.open(testpictures::write(f.dir.path(), "a.bmp", testpictures::gradient(40, 20), "bmp"));
struct MainWindowFixture {
    FakeServices fakes;
    frmMain window { fakes.services() };
    MainWindowDriver ui { window, fakes };
    QTemporaryDir dir;

    MainWindowFixture();
    ~MainWindowFixture();
    MainWindowFixture(const MainWindowFixture&) = delete;
    MainWindowFixture& operator=(const MainWindowFixture&) = delete;

    // A full path in dir.
    QString path(const QString& name) const { return dir.filePath(name); }
};
