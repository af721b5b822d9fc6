// SPDX-License-Identifier: GPL-3.0-or-later
// A clipboard owner that never answers: it takes the CLIPBOARD selection and
// then ignores every request for it, as a hung program does. Prints "ready"
// once it owns the selection; runs until it is killed.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <xcb/xcb.h>

int main(void)
{
    xcb_connection_t* connection = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(connection)) {
        fprintf(stderr, "cannot open the display\n");
        return 1;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    xcb_window_t window = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
        XCB_WINDOW_CLASS_INPUT_ONLY, screen->root_visual, 0, NULL);

    const char name[] = "CLIPBOARD";
    xcb_intern_atom_reply_t* atom
        = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, strlen(name), name), NULL);
    if (!atom)
        return 1;
    xcb_set_selection_owner(connection, window, atom->atom, XCB_CURRENT_TIME);
    xcb_get_selection_owner_reply_t* owner
        = xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), NULL);
    if (!owner || owner->owner != window) {
        fprintf(stderr, "cannot own the clipboard\n");
        return 1;
    }
    free(owner);
    free(atom);
    printf("ready\n");
    fflush(stdout);

    xcb_generic_event_t* event;
    while ((event = xcb_wait_for_event(connection)))
        free(event); // every SelectionRequest goes unanswered
    return 0;
}
