// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "picture/PictureReadOptions.h"
#include "tile/Raster.h"

#include <QStringList>

#include <optional>

namespace platform {

// The system clipboard, as the paste command reads it. Every question to the
// clipboard's owner can block (an owner that never answers costs seconds per
// question), so the command asks for the list of formats once and derives
// everything else from it. The program uses the real one (QtClipboard, on
// both systems); tests substitute one with chosen formats. A paste asks from
// a thread of its own while the application's thread runs its event loop
// (the window stays alive however long the owner takes): what needs the
// application's thread is brought there by the implementation.
class Clipboard {
public:
    virtual ~Clipboard() = default;

    // The formats on offer, as MIME types, asked for once. On X11 the list may
    // also hold the pseudo-targets TARGETS, MULTIPLE, TIMESTAMP and
    // SAVE_TARGETS. Empty when the clipboard is empty or its owner does not answer.
    virtual QStringList formats() = 0;

    // The picture on the clipboard, read from one of `offered` (what formats()
    // returned) by the readers a picture file is read by, within `options`,
    // in the format its type names and no other. Nothing when none of them
    // can be read or decoded, also when the picture is larger than the
    // program accepts.
    virtual std::optional<tile::Picture> picture(
        const QStringList& offered, const PictureReadOptions& options)
        = 0;

    // The bytes offered as `format` (one of what formats() returned), such
    // as a file manager's text/uri-list; empty when the owner sends nothing,
    // or more than such a list needs, or not within the paste's time.
    virtual QByteArray data(const QString& format) = 0;

    // Whether the last formats() came back empty, or the last picture() nothing,
    // because the clipboard's owner gave no answer at all within the paste's
    // time (a program that hangs), not because the clipboard is empty or the
    // picture could not be taken or decoded.
    virtual bool ownerDidNotAnswer() const { return false; }
};

} // namespace platform
