// SPDX-License-Identifier: GPL-3.0-or-later
// A clipboard owner that offers several formats at once, as a program that
// copies a picture together with its caption does:
//   clipboard_owner TARGET FILE [TARGET FILE ...]
// offers each TARGET (for example UTF8_STRING, text/plain, image/png) with
// the bytes of its FILE, answers TARGETS and TIMESTAMP, and refuses anything
// else. Prints "ready" once it owns the CLIPBOARD selection; runs until it
// loses the selection or is killed. Each file must fit in one property
// change (no INCR transfers), which keeps it to small fixtures.
#include "xcb_helpers.h"

enum { kMaxOffers = 8, kMaxBytes = 200 * 1024 };

struct Offer {
    xcb_atom_t target;
    unsigned char* data;
    size_t size;
};

static void freeOffers(struct Offer* offers, int count)
{
    for (int i = 0; i < count; ++i)
        free(offers[i].data);
}

int main(int argc, char* argv[])
{
    if (argc < 3 || argc % 2 == 0 || (argc - 1) / 2 > kMaxOffers) {
        fprintf(stderr, "usage: %s TARGET FILE [TARGET FILE ...] (at most %d)\n", argv[0], kMaxOffers);
        return 2;
    }
    xcb_connection_t* connection = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(connection)) {
        fprintf(stderr, "cannot open the display\n");
        return 1;
    }

    struct Offer offers[kMaxOffers];
    const int count = (argc - 1) / 2;
    for (int i = 0; i < count; ++i) {
        offers[i].target = internAtom(connection, argv[1 + 2 * i]);
        if (offers[i].target == XCB_ATOM_NONE
            || !readWholeFile(argv[2 + 2 * i], kMaxBytes, &offers[i].data, &offers[i].size)) {
            fprintf(stderr, "cannot offer %s from %s (missing, or over %d bytes)\n", argv[1 + 2 * i],
                argv[2 + 2 * i], kMaxBytes);
            freeOffers(offers, i);
            return 1;
        }
    }
    const xcb_atom_t targets = internAtom(connection, "TARGETS");
    const xcb_atom_t timestamp = internAtom(connection, "TIMESTAMP");

    xcb_timestamp_t ownedSince;
    if (!takeClipboard(connection, &ownedSince)) {
        freeOffers(offers, count);
        return 1;
    }

    xcb_generic_event_t* event;
    while ((event = xcb_wait_for_event(connection))) {
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_SELECTION_CLEAR) {
            free(event);
            break; // another program took the clipboard
        }
        if (type != XCB_SELECTION_REQUEST) {
            free(event);
            continue;
        }
        const xcb_selection_request_event_t* request = (xcb_selection_request_event_t*)event;
        const xcb_atom_t property = answerProperty(request);
        xcb_atom_t answered = XCB_ATOM_NONE;
        if (request->target == targets) {
            xcb_atom_t list[kMaxOffers + 2] = { targets, timestamp };
            for (int i = 0; i < count; ++i)
                list[2 + i] = offers[i].target;
            xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request->requestor, property,
                XCB_ATOM_ATOM, 32, (uint32_t)(count + 2), list);
            answered = property;
        } else if (request->target == timestamp) {
            xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request->requestor, property,
                XCB_ATOM_INTEGER, 32, 1, &ownedSince);
            answered = property;
        } else {
            for (int i = 0; i < count; ++i) {
                if (offers[i].target != request->target)
                    continue;
                xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request->requestor, property,
                    offers[i].target, 8, (uint32_t)offers[i].size, offers[i].data);
                answered = property;
                break;
            }
        }
        notifyRequestor(connection, request, answered); // None refuses the request
        free(event);
    }
    xcb_disconnect(connection);
    freeOffers(offers, count);
    return 0;
}
