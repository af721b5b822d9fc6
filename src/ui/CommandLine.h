// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

// The program's command line, as a shell or a launcher's "Open with" gives it:
//
//   tessalo [QT-OPTION...] [PICTURE...] [-- PICTURE...]
//
// A PICTURE is a path (a relative one is taken from the current folder) or a
// file:// URL of this machine. Before the first "--", Qt's own options
// (-reverse, -style=fusion, -platform NAME, ...) are Qt's, as in every Qt
// program; after it, every argument is a picture whatever it looks like
// ("--" itself is none). A picture whose name is one of Qt's options is named
// after "--" or as ./-reverse.
struct CommandLine {
    // How many of `arguments` (the program's name first) Qt's application
    // object is shown: those before the first "--".
    static int qtArgumentCount(const QStringList& arguments);

    // Which of the `shown` argument pointers (argv as it was handed to Qt)
    // are still among Qt's `argc` arguments in `argv` afterwards: their
    // indices in `shown`. Qt takes its options out of argv by moving the
    // pointers of the others together.
    static QList<int> leftByQt(const std::vector<char*>& shown, char* const* argv, int argc);

    // The pictures named: those of the arguments shown to Qt that it left
    // (by index, `leftByQt`, the program's name aside), then every argument
    // after the first "--".
    static QStringList pictures(const QStringList& arguments, const QList<int>& leftByQt);

    // The arguments shown to Qt that it took (an option or its value) and
    // that name an existing file: the user may have meant the file.
    static QStringList filesTakenByQt(const QStringList& arguments, const QList<int>& leftByQt);

    // The picture to open at start: the first of `pictures`, as a full path
    // with native separators; empty when there is none. Further pictures are
    // left alone. A file URL of another machine is kept as it is given, so
    // that the message names it.
    static QString picturePath(const QStringList& pictures);
};
