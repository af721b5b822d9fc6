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
    xcb_timestamp_t ownedSince;
    if (!takeClipboard(connection, &ownedSince))
        return 1;

    xcb_generic_event_t* event;
    while ((event = xcb_wait_for_event(connection)))
        free(event); // every SelectionRequest goes unanswered
    return 0;
}
