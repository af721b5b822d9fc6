// SPDX-License-Identifier: GPL-3.0-or-later
// A clipboard owner that never answers: it takes the CLIPBOARD selection and
// then ignores every request for it, as a hung program does. Prints "ready"
// once it owns the selection; runs until it is killed.
#include "xcb_helpers.h"

int main(void)
{
    xcb_connection_t* connection = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(connection)) {
        fprintf(stderr, "cannot open the display\n");
        return 1;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_window_t window = createOwnWindow(connection, screen);
    const xcb_atom_t clipboard = internAtom(connection, "CLIPBOARD");
    if (clipboard == XCB_ATOM_NONE
        || !ownSelection(connection, window, clipboard, serverTime(connection, window, -1))) {
        fprintf(stderr, "cannot own the clipboard\n");
        return 1;
    }
    printf("ready\n");
    fflush(stdout);

    xcb_generic_event_t* event;
    while ((event = xcb_wait_for_event(connection)))
        free(event); // every SelectionRequest goes unanswered
    return 0;
}
