// SPDX-License-Identifier: GPL-3.0-or-later
// Asks a window to close the way a window manager's close box does: a
// WM_DELETE_WINDOW message of the WM_PROTOCOLS kind, sent to the window.
//   close_window WINDOW-ID
// Fails when the window does not take part in that protocol, since the
// close box would then not run the program's own close path either.
#include "xcb_helpers.h"

int main(int argc, char* argv[])
{
    char* end = NULL;
    const unsigned long id = argc == 2 ? strtoul(argv[1], &end, 0) : 0;
    if (argc != 2 || !end || *end != '\0' || id == 0 || id > 0xFFFFFFFFUL) {
        fprintf(stderr, "usage: %s WINDOW-ID\n", argv[0]);
        return 2;
    }
    const xcb_window_t window = (xcb_window_t)id;
    xcb_connection_t* connection = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(connection)) {
        fprintf(stderr, "cannot open the display\n");
        return 1;
    }
    const xcb_atom_t protocols = internAtom(connection, "WM_PROTOCOLS");
    const xcb_atom_t deleteWindow = internAtom(connection, "WM_DELETE_WINDOW");

    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, protocols, XCB_ATOM_ATOM, 0, 64), NULL);
    int takesPart = 0;
    if (reply && reply->format == 32) {
        const xcb_atom_t* atoms = xcb_get_property_value(reply);
        const int count = xcb_get_property_value_length(reply) / 4;
        for (int i = 0; i < count; ++i)
            takesPart |= atoms[i] == deleteWindow;
    }
    free(reply);
    if (!takesPart) {
        fprintf(stderr, "window 0x%x does not take WM_DELETE_WINDOW\n", window);
        return 1;
    }

    // Returns once the server has handled the message, before we hang up.
    const uint32_t data[5] = { deleteWindow, XCB_CURRENT_TIME, 0, 0, 0 };
    const int sent = sendClientMessage(connection, window, protocols, data);
    const int failed = !sent || xcb_connection_has_error(connection);
    xcb_disconnect(connection);
    return failed ? 1 : 0;
}
