// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ClipboardReader.h"

#include <xcb/xcb.h>

namespace platform {

// The CLIPBOARD selection read on a connection of our own to the X server,
// transfers in pieces (INCR) included. Every wait for the owner ends at the
// caller's deadline, and a transfer stops as soon as it passes the caller's
// size, so no owner can hold the program or fill its memory. Formats are the
// owner's target names (image/png, UTF8_STRING, TARGETS, ...).
class X11SelectionReader : public ClipboardReader {
public:
    X11SelectionReader() = default;
    ~X11SelectionReader() override;
    X11SelectionReader(const X11SelectionReader&) = delete;
    X11SelectionReader& operator=(const X11SelectionReader&) = delete;

    QStringList formats(QDeadlineTimer deadline) override;
    std::optional<QByteArray> data(const QString& format, qint64 maxBytes, QDeadlineTimer deadline) override;
    bool ownerAnswered() const override { return m_answered; }

private:
    bool connected();
    xcb_atom_t atom(const QByteArray& name);
    std::optional<QByteArray> transfer(
        xcb_atom_t target, qint64 maxBytes, QDeadlineTimer deadline, xcb_atom_t* type = nullptr);

    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    bool m_answered = true;
};

} // namespace platform
