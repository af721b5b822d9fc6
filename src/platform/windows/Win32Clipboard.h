// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Clipboard.h"

namespace platform {

// The Windows clipboard asked directly: the formats the paste command tells
// apart (text, bitmap, device-independent bitmap, rich text, copied files)
// and the DIB and file list themselves. Qt reports a DIB put there by another program as an image and then
// returns a null one, so the bitmap is read and decoded here.
class Win32Clipboard : public Clipboard {
public:
    Win32Clipboard() = default;

    // One MIME type per Windows format present, in the order the paste
    // command asks for them: text/plain (CF_TEXT, CF_UNICODETEXT),
    // application/x-qt-image (CF_BITMAP), image/bmp (CF_DIB), text/rtf
    // ("Rich Text Format"), text/uri-list (CF_HDROP: files copied in
    // Explorer).
    QStringList formats() override;
    std::optional<tile::Picture> picture(
        const QStringList& offered, const PictureReadOptions& options) override;
    // text/uri-list only: the copied files as file URLs, one a line; empty
    // for any other format, or when the list passes kMaxDataBytes.
    QByteArray data(const QString& format) override;

    // The most bytes data() gives: a list of a few copied files.
    static constexpr qint64 kMaxDataBytes = 64 * 1024;
};

} // namespace platform
