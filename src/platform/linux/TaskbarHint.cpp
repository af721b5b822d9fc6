// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/TaskbarHint.h"

#include "Xcb.h"

#include <QGuiApplication>
#include <QWidget>

#include <vector>

namespace platform {

void keepOutOfTaskbar(QWidget* window, QWidget*)
{
    // Only the xcb platform talks to a window manager; others (offscreen
    // among them) may still answer as X11 applications, without a connection.
    if (!qGuiApp || !window || !window->isWindow() || QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return;
    const auto id = static_cast<xcb_window_t>(window->winId());
    const xcb_atom_t netWmState = xcb::atom(connection, "_NET_WM_STATE");
    const xcb_atom_t skipTaskbar = xcb::atom(connection, "_NET_WM_STATE_SKIP_TASKBAR");
    if (netWmState == XCB_ATOM_NONE || skipTaskbar == XCB_ATOM_NONE)
        return;

    // Qt merges its own states into whatever the property holds when it maps
    // the window, so the hint is added to the states already there.
    std::vector<xcb_atom_t> states;
    const xcb::Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, id, netWmState, XCB_ATOM_ATOM, 0, 1024), nullptr));
    if (reply && reply->type == XCB_ATOM_ATOM && reply->format == 32) {
        const auto* values = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
        states.assign(values, values + xcb_get_property_value_length(reply.get()) / 4);
    }
    for (const xcb_atom_t state : states) {
        if (state == skipTaskbar)
            return;
    }
    states.push_back(skipTaskbar);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, netWmState, XCB_ATOM_ATOM, 32,
        static_cast<std::uint32_t>(states.size()), states.data());
    xcb_flush(connection);
}

} // namespace platform
