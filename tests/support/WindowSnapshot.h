// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QList>
#include <QString>

struct MainWindowFixture;

// Everything of the main window a later command reads: the tile, the fields,
// the label, the file dialog's members and the enabled state of every
// button and menu command. Compared before and after a command that must
// change nothing, or between two ways of doing the same thing.
struct WindowSnapshot {
    QImage tile;
    QString fields;
    QString label;
    QString fileName;
    int filterIndex = 0;
    QList<bool> enabled;
    bool operator==(const WindowSnapshot& other) const = default;

    static WindowSnapshot of(MainWindowFixture& f);
};
