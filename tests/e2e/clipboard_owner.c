// SPDX-License-Identifier: GPL-3.0-or-later
// A clipboard owner that offers several formats at once, as a program that
// copies a picture together with its caption does:
//   clipboard_owner TARGET FILE [TARGET FILE ...]
// offers each TARGET (for example UTF8_STRING, text/plain, image/png) with
// the bytes of its FILE, answers TARGETS and TIMESTAMP, and refuses anything
// else. Prints "ready" once it owns the CLIPBOARD selection; runs until it
// loses the selection or is killed. Each file must fit in one property
// change (no INCR transfers), which keeps it to small fixtures.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <xcb/xcb.h>

enum { kMaxOffers = 8, kMaxBytes = 200 * 1024 };

struct Offer {
    xcb_atom_t target;
    unsigned char* data;
    size_t size;
};

static xcb_atom_t intern(xcb_connection_t* connection, const char* name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, (uint16_t)strlen(name), name), NULL);
    if (!reply)
        return XCB_ATOM_NONE;
    const xcb_atom_t atom = reply->atom;
    free(reply);
    return atom;
}

static int readFile(const char* path, struct Offer* offer)
{
    FILE* file = fopen(path, "rb");
    if (!file)
        return 0;
    offer->data = malloc(kMaxBytes + 1);
    offer->size = offer->data ? fread(offer->data, 1, kMaxBytes + 1, file) : 0;
    fclose(file);
    return offer->data && offer->size <= kMaxBytes;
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
        offers[i].target = intern(connection, argv[1 + 2 * i]);
        if (offers[i].target == XCB_ATOM_NONE || !readFile(argv[2 + 2 * i], &offers[i])) {
            fprintf(stderr, "cannot offer %s from %s (missing, or over %d bytes)\n", argv[1 + 2 * i],
                argv[2 + 2 * i], kMaxBytes);
            return 1;
        }
    }
    const xcb_atom_t clipboard = intern(connection, "CLIPBOARD");
    const xcb_atom_t targets = intern(connection, "TARGETS");
    const xcb_atom_t timestamp = intern(connection, "TIMESTAMP");

    // A property change on our own window gives a real server time to own
    // the selection with, as the conventions ask.
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    xcb_window_t window = xcb_generate_id(connection);
    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
        XCB_WINDOW_CLASS_INPUT_ONLY, screen->root_visual, XCB_CW_EVENT_MASK, &events);
    xcb_change_property(
        connection, XCB_PROP_MODE_APPEND, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0, "");
    xcb_flush(connection);
    xcb_timestamp_t ownedSince = XCB_CURRENT_TIME;
    xcb_generic_event_t* event;
    while (ownedSince == XCB_CURRENT_TIME && (event = xcb_wait_for_event(connection))) {
        if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY)
            ownedSince = ((xcb_property_notify_event_t*)event)->time;
        free(event);
    }

    xcb_set_selection_owner(connection, window, clipboard, ownedSince);
    xcb_get_selection_owner_reply_t* owner
        = xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, clipboard), NULL);
    if (!owner || owner->owner != window) {
        fprintf(stderr, "cannot own the clipboard\n");
        return 1;
    }
    free(owner);
    printf("ready\n");
    fflush(stdout);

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
        // Old clients name no property: the target is the property then.
        const xcb_atom_t property = request->property != XCB_ATOM_NONE ? request->property : request->target;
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
        xcb_selection_notify_event_t notify;
        memset(&notify, 0, sizeof notify);
        notify.response_type = XCB_SELECTION_NOTIFY;
        notify.time = request->time;
        notify.requestor = request->requestor;
        notify.selection = request->selection;
        notify.target = request->target;
        notify.property = answered; // None refuses the request
        xcb_send_event(connection, 0, request->requestor, XCB_EVENT_MASK_NO_EVENT, (const char*)&notify);
        xcb_flush(connection);
        free(event);
    }
    xcb_disconnect(connection);
    return 0;
}
