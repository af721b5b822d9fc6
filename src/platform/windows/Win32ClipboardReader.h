// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ClipboardReader.h"

namespace platform {

// The Windows clipboard asked directly, each question bounded in time and
// size. Qt reports a DIB put there by another program as an image and then
// returns a null one, and Qt's own reading waits as long as the owner makes
// it: GetClipboardData waits for an owner that renders its data on demand
// (about 30 seconds for one that never answers). Here the data is taken on a
// thread of its own that the paste leaves behind at the deadline; the
// thread ends when the system gives up on the owner.
//
// Formats are named as the paste command tells them apart: text/plain
// (CF_TEXT, CF_UNICODETEXT), application/x-qt-image (CF_BITMAP), image/bmp
// (CF_DIB), text/rtf ("Rich Text Format"), text/uri-list (CF_HDROP: files
// copied in Explorer).
class Win32ClipboardReader : public ClipboardReader {
public:
    Win32ClipboardReader() = default;

    // Asking whether a format is there never waits for the owner.
    QStringList formats(QDeadlineTimer deadline) override;
    // image/bmp and application/x-qt-image: the CF_DIB (Windows makes one of
    // any bitmap); text/uri-list: the copied files as file URLs, one a line.
    // Nothing for the other formats.
    std::optional<QByteArray> data(const QString& format, qint64 maxBytes, QDeadlineTimer deadline) override;
    bool ownerAnswered() const override { return m_answered; }
    // The DIB has no file header.
    QByteArray decoderFormat(const QString& format) const override;

private:
    bool m_answered = true;
};

} // namespace platform
