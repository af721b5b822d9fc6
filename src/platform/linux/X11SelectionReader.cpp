// SPDX-License-Identifier: GPL-3.0-or-later
#include "X11SelectionReader.h"

#include <QScopeGuard>
#include <QtEndian>

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

namespace platform {

namespace {

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <class T> using XcbPtr = std::unique_ptr<T, FreeDeleter>;

// The most of a property asked for at once, in 32-bit units (1 MiB).
constexpr std::uint32_t kPieceLongs = 256 * 1024;
// A list of targets longer than 4,096 is no real owner's.
constexpr qint64 kMaxTargetBytes = 4096 * 4;

// The event that `wanted` accepts, dropping all before it; null at the
// deadline or when the connection breaks.
template <class Wanted>
XcbPtr<xcb_generic_event_t> nextEvent(xcb_connection_t* c, QDeadlineTimer deadline, Wanted wanted)
{
    for (;;) {
        while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
            XcbPtr<xcb_generic_event_t> event(e);
            if (wanted(event.get()))
                return event;
        }
        if (xcb_connection_has_error(c))
            return nullptr;
        const qint64 left = deadline.remainingTime();
        if (left == 0)
            return nullptr;
        pollfd fd { xcb_get_file_descriptor(c), POLLIN, 0 };
        const int timeout = left < 0 ? -1 : static_cast<int>(std::min<qint64>(left, INT_MAX));
        if (poll(&fd, 1, timeout) < 0 && errno != EINTR)
            return nullptr;
    }
}

// Room for `size` bytes in `bytes`, taken from the system only as it is
// filled; false when the system refuses even that.
bool reserve(QByteArray& bytes, qsizetype size)
{
    try {
        bytes.reserve(size);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// Appends the value of `property` on `window` to `bytes`, reading it in
// pieces; false when it is gone or would take `bytes` past `maxBytes`, which
// is known before its bytes are read.
bool appendProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property, qint64 maxBytes,
    QByteArray& bytes, xcb_atom_t* type)
{
    std::uint32_t offset = 0;
    for (;;) {
        const XcbPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(c,
            xcb_get_property(c, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, offset, kPieceLongs),
            nullptr));
        if (!reply)
            return false;
        const int length = xcb_get_property_value_length(reply.get());
        if (length < 0 || bytes.size() + length + static_cast<qint64>(reply->bytes_after) > maxBytes)
            return false;
        *type = reply->type;
        // All of a value in one property is known from its first piece:
        // room for it at once.
        if (offset == 0 && reply->bytes_after > 0
            && !reserve(bytes, bytes.size() + length + reply->bytes_after))
            return false;
        bytes.append(static_cast<const char*>(xcb_get_property_value(reply.get())), length);
        if (reply->bytes_after == 0)
            return true;
        if (length == 0)
            return false;
        offset += static_cast<std::uint32_t>(length) / 4;
    }
}

} // namespace

X11SelectionReader::~X11SelectionReader()
{
    if (m_connection)
        xcb_disconnect(m_connection);
}

bool X11SelectionReader::connected()
{
    if (m_connection && !xcb_connection_has_error(m_connection))
        return true;
    if (m_connection) // broken: a new one takes its place
        xcb_disconnect(m_connection);
    int screen = 0;
    m_connection = xcb_connect(nullptr, &screen);
    if (xcb_connection_has_error(m_connection)) { // no display: an empty clipboard
        xcb_disconnect(m_connection);
        m_connection = nullptr;
        return false;
    }
    xcb_screen_iterator_t roots = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    for (int i = 0; i < screen && roots.rem; ++i)
        xcb_screen_next(&roots);
    if (!roots.rem) {
        xcb_disconnect(m_connection);
        m_connection = nullptr;
        return false;
    }
    m_root = roots.data->root;
    return true;
}

xcb_atom_t X11SelectionReader::atom(const QByteArray& name)
{
    const XcbPtr<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(m_connection,
        xcb_intern_atom(m_connection, 0, static_cast<std::uint16_t>(name.size()), name.constData()),
        nullptr));
    return reply ? reply->atom : xcb_atom_t { XCB_ATOM_NONE };
}

std::optional<QByteArray> X11SelectionReader::transfer(
    xcb_atom_t target, qint64 maxBytes, QDeadlineTimer deadline, xcb_atom_t* type)
{
    xcb_connection_t* const c = m_connection;
    const xcb_atom_t clipboard = atom("CLIPBOARD");
    const xcb_atom_t property = atom("TESSALO_SELECTION");
    const xcb_atom_t incr = atom("INCR");
    if (target == XCB_ATOM_NONE || clipboard == XCB_ATOM_NONE || property == XCB_ATOM_NONE
        || incr == XCB_ATOM_NONE)
        return std::nullopt;

    // A window for this transfer alone: whatever an owner still sends for an
    // abandoned transfer goes to a window that is gone.
    const xcb_window_t window = xcb_generate_id(c);
    const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, m_root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
        XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
    const auto destroyWindow = qScopeGuard([&] {
        xcb_destroy_window(c, window);
        xcb_flush(c);
    });
    xcb_convert_selection(c, window, clipboard, target, property, XCB_CURRENT_TIME);
    xcb_flush(c);

    const auto notified = nextEvent(c, deadline, [&](const xcb_generic_event_t* e) {
        return (e->response_type & 0x7f) == XCB_SELECTION_NOTIFY
            && reinterpret_cast<const xcb_selection_notify_event_t*>(e)->requestor == window;
    });
    if (!notified) {
        m_answered = false; // no answer in time
        return std::nullopt;
    }
    if (reinterpret_cast<const xcb_selection_notify_event_t*>(notified.get())->property == XCB_ATOM_NONE)
        return std::nullopt; // refused

    QByteArray bytes;
    xcb_atom_t valueType = XCB_ATOM_NONE;
    if (!appendProperty(c, window, property, maxBytes, bytes, &valueType))
        return std::nullopt;
    // Deleting the property takes the value; in a transfer in pieces it asks
    // for the first piece.
    xcb_delete_property(c, window, property);
    xcb_flush(c);
    if (valueType == incr) {
        // The value is a lower bound of the size: refused at once when that
        // is already too much.
        if (bytes.size() >= 4 && qFromUnaligned<quint32>(bytes.constData()) > maxBytes)
            return std::nullopt;
        // Room for the most that may come, taken from the system only as
        // the pieces fill it: growing as they come would copy what came
        // before and briefly hold it twice.
        bytes = QByteArray();
        if (!reserve(bytes, maxBytes))
            return std::nullopt;
        for (;;) {
            const auto piece = nextEvent(c, deadline, [&](const xcb_generic_event_t* e) {
                if ((e->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
                    return false;
                const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(e);
                return notify->window == window && notify->atom == property
                    && notify->state == XCB_PROPERTY_NEW_VALUE;
            });
            if (!piece)
                return std::nullopt;
            const qsizetype before = bytes.size();
            xcb_atom_t pieceType = XCB_ATOM_NONE;
            if (!appendProperty(c, window, property, maxBytes, bytes, &pieceType))
                return std::nullopt;
            xcb_delete_property(c, window, property); // asks for the next piece
            xcb_flush(c);
            if (bytes.size() == before)
                break; // the empty piece ends the transfer
            valueType = pieceType;
        }
    }
    if (type)
        *type = valueType;
    return bytes;
}

QStringList X11SelectionReader::formats(QDeadlineTimer deadline)
{
    m_answered = true;
    if (!connected())
        return {};
    const std::optional<QByteArray> list = transfer(atom("TARGETS"), kMaxTargetBytes, deadline);
    if (!list)
        return {};
    std::vector<xcb_get_atom_name_cookie_t> cookies;
    for (qsizetype at = 0; at + 4 <= list->size(); at += 4)
        cookies.push_back(xcb_get_atom_name(m_connection, qFromUnaligned<quint32>(list->constData() + at)));
    QStringList names;
    for (const xcb_get_atom_name_cookie_t cookie : cookies) {
        const XcbPtr<xcb_get_atom_name_reply_t> reply(xcb_get_atom_name_reply(m_connection, cookie, nullptr));
        if (!reply)
            continue; // not an atom
        const QString name = QString::fromLatin1(
            xcb_get_atom_name_name(reply.get()), xcb_get_atom_name_name_length(reply.get()));
        if (!names.contains(name))
            names.append(name);
    }
    return names;
}

std::optional<QByteArray> X11SelectionReader::data(
    const QString& format, qint64 maxBytes, QDeadlineTimer deadline)
{
    m_answered = true;
    if (!connected())
        return std::nullopt;
    return transfer(atom(format.toLatin1()), maxBytes, deadline);
}

} // namespace platform
