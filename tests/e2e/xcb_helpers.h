// SPDX-License-Identifier: GPL-3.0-or-later
// What the small X clients of the end-to-end tests all do: name atoms, make a
// window of their own, own a selection with a real server time, answer a
// selection request, read a fixture file. Static functions only, so each
// client stays one source file.
#ifndef TESSALO_TESTS_E2E_XCB_HELPERS_H
#define TESSALO_TESTS_E2E_XCB_HELPERS_H

#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <xcb/xcb.h>

// The atom of `name`, XCB_ATOM_NONE when the server does not answer.
static inline xcb_atom_t internAtom(xcb_connection_t* connection, const char* name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, (uint16_t)strlen(name), name), NULL);
    if (!reply)
        return XCB_ATOM_NONE;
    const xcb_atom_t atom = reply->atom;
    free(reply);
    return atom;
}

// Milliseconds on a clock that only goes forward.
static inline long long monotonicMs(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

// The next event, waiting until `deadline` (a monotonicMs() time) at most, or
// for ever when it is negative; NULL when it passed or the connection broke.
static inline xcb_generic_event_t* nextEvent(xcb_connection_t* connection, long long deadline)
{
    if (deadline < 0)
        return xcb_wait_for_event(connection);
    for (;;) {
        xcb_generic_event_t* event = xcb_poll_for_event(connection);
        if (event)
            return event;
        if (xcb_connection_has_error(connection))
            return NULL;
        const long long left = deadline - monotonicMs();
        if (left <= 0)
            return NULL;
        struct pollfd fd = { .fd = xcb_get_file_descriptor(connection), .events = POLLIN };
        poll(&fd, 1, (int)left);
    }
}

// A 1x1 input-only window on the root of `screen` that sees the changes of
// its own properties.
static inline xcb_window_t createOwnWindow(xcb_connection_t* connection, const xcb_screen_t* screen)
{
    const xcb_window_t window = xcb_generate_id(connection);
    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
        XCB_WINDOW_CLASS_INPUT_ONLY, screen->root_visual, XCB_CW_EVENT_MASK, &events);
    return window;
}

// A real server time, as the conventions ask for owning a selection: the time
// of a property change on `window` (made by createOwnWindow). XCB_CURRENT_TIME
// when none came by `deadline` (see nextEvent). Other events that come first
// are dropped; nothing else is going on yet when this runs.
static inline xcb_timestamp_t serverTime(
    xcb_connection_t* connection, xcb_window_t window, long long deadline)
{
    xcb_change_property(
        connection, XCB_PROP_MODE_APPEND, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0, "");
    xcb_flush(connection);
    xcb_timestamp_t time = XCB_CURRENT_TIME;
    xcb_generic_event_t* event;
    while (time == XCB_CURRENT_TIME && (event = nextEvent(connection, deadline))) {
        if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY)
            time = ((xcb_property_notify_event_t*)event)->time;
        free(event);
    }
    return time;
}

// Makes `window` the owner of `selection` since `time`; 1 when the server
// says it is.
static inline int ownSelection(
    xcb_connection_t* connection, xcb_window_t window, xcb_atom_t selection, xcb_timestamp_t time)
{
    xcb_set_selection_owner(connection, window, selection, time);
    xcb_get_selection_owner_reply_t* owner
        = xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), NULL);
    const int owned = owner && owner->owner == window;
    free(owner);
    return owned;
}

// The property a request wants its answer in: old clients name none, and the
// target is the property then.
static inline xcb_atom_t answerProperty(const xcb_selection_request_event_t* request)
{
    return request->property != XCB_ATOM_NONE ? request->property : request->target;
}

// Owns the CLIPBOARD with a window of its own since a real server time, and
// says "ready" on stdout; 0, with a message, when it cannot.
static inline int takeClipboard(xcb_connection_t* connection, xcb_timestamp_t* since)
{
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_window_t window = createOwnWindow(connection, screen);
    const xcb_atom_t clipboard = internAtom(connection, "CLIPBOARD");
    *since = serverTime(connection, window, -1);
    if (clipboard == XCB_ATOM_NONE || !ownSelection(connection, window, clipboard, *since)) {
        fprintf(stderr, "cannot own the clipboard\n");
        return 0;
    }
    printf("ready\n");
    fflush(stdout);
    return 1;
}

// Sends a client message of 32-bit data to `window`, and returns once the
// server has taken it: one sent just before the connection closes is lost
// otherwise. 0 when the server refused it.
static inline int sendClientMessage(
    xcb_connection_t* connection, xcb_window_t window, xcb_atom_t type, const uint32_t data[5])
{
    xcb_client_message_event_t message;
    memset(&message, 0, sizeof message);
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = type;
    memcpy(message.data.data32, data, sizeof message.data.data32);
    xcb_generic_error_t* error = xcb_request_check(connection,
        xcb_send_event_checked(connection, 0, window, XCB_EVENT_MASK_NO_EVENT, (const char*)&message));
    free(error);
    return !error;
}

// Tells the requestor its answer is in `property`; XCB_ATOM_NONE refuses the
// request.
static inline void notifyRequestor(
    xcb_connection_t* connection, const xcb_selection_request_event_t* request, xcb_atom_t property)
{
    xcb_selection_notify_event_t notify;
    memset(&notify, 0, sizeof notify);
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = request->time;
    notify.requestor = request->requestor;
    notify.selection = request->selection;
    notify.target = request->target;
    notify.property = property;
    xcb_send_event(connection, 0, request->requestor, XCB_EVENT_MASK_NO_EVENT, (const char*)&notify);
    xcb_flush(connection);
}

// Reads all of the file at `path` into a new buffer; 0 when it is missing,
// cannot be read, or is over `maxBytes`.
static inline int readWholeFile(const char* path, size_t maxBytes, unsigned char** data, size_t* size)
{
    FILE* file = fopen(path, "rb");
    if (!file)
        return 0;
    size_t capacity = 64 * 1024;
    size_t got = 0;
    unsigned char* buffer = malloc(capacity);
    while (buffer) {
        got += fread(buffer + got, 1, capacity - got, file);
        if (got < capacity || got > maxBytes)
            break;
        unsigned char* larger = realloc(buffer, capacity *= 2);
        if (!larger)
            free(buffer);
        buffer = larger;
    }
    const int read = buffer && !ferror(file) && got <= maxBytes;
    fclose(file);
    if (!read) {
        free(buffer);
        return 0;
    }
    *data = buffer;
    *size = got;
    return 1;
}

#endif
