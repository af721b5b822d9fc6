// SPDX-License-Identifier: GPL-3.0-or-later
#include "WindowSnapshot.h"

#include "MainWindowFixture.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>

// Copies the state out of the fixture, then appends the enabled flags, buttons before actions. The
// flags carry no names, so two snapshots compare them by position alone.
WindowSnapshot WindowSnapshot::of(MainWindowFixture& f)
{
    WindowSnapshot s { f.ui.tile(), f.ui.fields(), f.ui.label("LblFilename")->text(),
        f.window.CommonDialog1.FileName, f.window.CommonDialog1.FilterIndex, {} };
    for (QPushButton* button : f.window.findChildren<QPushButton*>())
        s.enabled.append(button->isEnabled());
    for (QAction* action : f.window.findChildren<QAction*>())
        s.enabled.append(action->isEnabled());
    return s;
}
