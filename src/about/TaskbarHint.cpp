// SPDX-License-Identifier: GPL-3.0-or-later
#include "about/TaskbarHint.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#ifdef TESSALO_HAVE_XCB
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>
#endif

#ifdef TESSALO_HAVE_XCB
namespace {

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};

xcb_atom_t atom(xcb_connection_t* connection, const char* name)
{
    const xcb_intern_atom_cookie_t cookie
        = xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    std::unique_ptr<xcb_intern_atom_reply_t, FreeReply> reply(
        xcb_intern_atom_reply(connection, cookie, nullptr));
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

} // namespace
#endif

void keepOutOfTaskbar(QWidget* window, QWidget* owner)
{
    if (!qGuiApp || !window || !window->isWindow())
        return;
    if (QGuiApplication::platformName() == QLatin1String("windows")) {
        // Qt makes a window's transient parent its owner (GWLP_HWNDPARENT).
        if (owner && window->windowHandle() && owner->window()->windowHandle())
            window->windowHandle()->setTransientParent(owner->window()->windowHandle());
        return;
    }
#ifdef TESSALO_HAVE_XCB
    // Only the xcb platform talks to a window manager; others (offscreen
    // among them) may still answer as X11 applications, without a connection.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return;
    const auto id = static_cast<xcb_window_t>(window->winId());
    const xcb_atom_t netWmState = atom(connection, "_NET_WM_STATE");
    const xcb_atom_t skipTaskbar = atom(connection, "_NET_WM_STATE_SKIP_TASKBAR");
    if (netWmState == XCB_ATOM_NONE || skipTaskbar == XCB_ATOM_NONE)
        return;

    // Qt merges its own states into whatever the property holds when it maps
    // the window, so the hint is added to the states already there.
    std::vector<xcb_atom_t> states;
    const xcb_get_property_cookie_t cookie
        = xcb_get_property(connection, 0, id, netWmState, XCB_ATOM_ATOM, 0, 1024);
    std::unique_ptr<xcb_get_property_reply_t, FreeReply> reply(
        xcb_get_property_reply(connection, cookie, nullptr));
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
#endif
}
