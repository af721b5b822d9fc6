// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Clipboard.h"

namespace platform {

// The Windows clipboard asked directly: the formats the paste command tells
// apart (text, bitmap, device-independent bitmap, rich text) and the DIB
// itself. Qt reports a DIB put there by another program as an image and then
// returns a null one, so the bitmap is read and decoded here.
class Win32Clipboard : public Clipboard {
public:
    Win32Clipboard() = default;

    // One MIME type per Windows format present, in the order the paste
    // command asks for them: text/plain (CF_TEXT, CF_UNICODETEXT),
    // application/x-qt-image (CF_BITMAP), image/bmp (CF_DIB), text/rtf
    // ("Rich Text Format").
    QStringList formats() override;
    QImage image(const QStringList& offered) override;
};

} // namespace platform
