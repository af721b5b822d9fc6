// SPDX-License-Identifier: GPL-3.0-or-later
// A clipboard owner that sends its one format in pieces (an INCR transfer),
// well behaved or hostile:
//   incr_clipboard_owner MODE TARGET FILE
// offers TARGET (for example image/png) and answers TARGETS and TIMESTAMP.
// A request for TARGET is answered with INCR, then the pieces follow, each
// once the requestor has taken the last one (deleted the property):
//   normal   the bytes of FILE in 64 KiB pieces, then the empty piece that ends it;
//   endless  256 KiB pieces cut from FILE over and over, never ending;
//   drip     16 bytes of FILE every 4 seconds, never ending;
//   mute     no answer at all, as a program that hangs once asked for its data.
// Prints "ready" once it owns the CLIPBOARD selection; runs until it loses the
// selection or is killed.
#include <errno.h>
#include <stdint.h>

#include "xcb_helpers.h"

enum Mode { kNormal, kEndless, kDrip, kMute };
enum { kMaxTransfers = 8, kDripBytes = 16, kDripSeconds = 4 };

// One requestor's transfer in progress.
struct Transfer {
    int active;
    xcb_window_t requestor;
    xcb_atom_t property;
    size_t sent; // bytes of the stream sent so far
    int waiting; // for the requestor to take the last piece
    int ended; // the empty piece went out
    double dueAt; // drip: when the next piece may go
};

static xcb_connection_t* connection;
static enum Mode mode;
static xcb_atom_t target;
static unsigned char* content;
static size_t contentSize;
static struct Transfer transfers[kMaxTransfers];

static double now(void)
{
    return (double)monotonicMs() / 1000;
}

// Sends the next piece of `t`.
static void sendPiece(struct Transfer* t)
{
    size_t size = mode == kNormal ? 64 * 1024 : mode == kEndless ? 256 * 1024 : kDripBytes;
    unsigned char* piece = malloc(size);
    if (mode == kNormal && t->sent + size > contentSize)
        size = contentSize - t->sent;
    for (size_t i = 0; i < size; ++i)
        piece[i] = content[(t->sent + i) % contentSize];
    xcb_change_property(
        connection, XCB_PROP_MODE_REPLACE, t->requestor, t->property, target, 8, (uint32_t)size, piece);
    free(piece);
    t->sent += size;
    t->ended = size == 0;
    t->waiting = 1;
    xcb_flush(connection);
}

int main(int argc, char* argv[])
{
    if (argc != 4
        || (strcmp(argv[1], "normal") && strcmp(argv[1], "endless") && strcmp(argv[1], "drip")
            && strcmp(argv[1], "mute"))) {
        fprintf(stderr, "usage: %s normal|endless|drip|mute TARGET FILE\n", argv[0]);
        return 2;
    }
    mode = !strcmp(argv[1], "normal") ? kNormal
        : !strcmp(argv[1], "endless") ? kEndless
        : !strcmp(argv[1], "drip")    ? kDrip
                                      : kMute;
    connection = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(connection)) {
        fprintf(stderr, "cannot open the display\n");
        return 1;
    }
    target = internAtom(connection, argv[2]);
    if (target == XCB_ATOM_NONE || !readWholeFile(argv[3], SIZE_MAX, &content, &contentSize)
        || contentSize == 0) {
        fprintf(stderr, "cannot offer %s from %s\n", argv[2], argv[3]);
        return 1;
    }
    const xcb_atom_t targets = internAtom(connection, "TARGETS");
    const xcb_atom_t timestamp = internAtom(connection, "TIMESTAMP");
    const xcb_atom_t incr = internAtom(connection, "INCR");

    xcb_timestamp_t ownedSince;
    if (!takeClipboard(connection, &ownedSince))
        return 1;

    struct pollfd fd = { xcb_get_file_descriptor(connection), POLLIN, 0 };
    xcb_generic_event_t* event;
    for (;;) {
        // Drip pieces that are due go out first; then wait for the next event
        // or the next drip, whichever comes first.
        double next = -1;
        for (int i = 0; i < kMaxTransfers; ++i) {
            struct Transfer* t = &transfers[i];
            if (!t->active || t->waiting || mode != kDrip)
                continue;
            if (t->dueAt <= now())
                sendPiece(t), t->dueAt = now() + kDripSeconds;
            else if (next < 0 || t->dueAt < next)
                next = t->dueAt;
        }
        event = xcb_poll_for_event(connection);
        if (!event) {
            if (xcb_connection_has_error(connection))
                return 1;
            const int timeout = next < 0 ? -1 : (int)((next - now()) * 1000) + 1;
            if (poll(&fd, 1, timeout) < 0 && errno != EINTR)
                return 1;
            continue;
        }
        const uint8_t type = event->response_type & 0x7f;
        if (type == 0) {
            // An error: most likely a requestor window that is gone. Its
            // transfer ends with it.
            const xcb_generic_error_t* error = (xcb_generic_error_t*)event;
            for (int i = 0; i < kMaxTransfers; ++i)
                if (transfers[i].active && transfers[i].requestor == error->resource_id)
                    transfers[i].active = 0;
        } else if (type == XCB_SELECTION_CLEAR) {
            free(event);
            break;
        } else if (type == XCB_PROPERTY_NOTIFY) {
            const xcb_property_notify_event_t* notify = (xcb_property_notify_event_t*)event;
            for (int i = 0; i < kMaxTransfers; ++i) {
                struct Transfer* t = &transfers[i];
                if (!t->active || t->requestor != notify->window || t->property != notify->atom
                    || notify->state != XCB_PROPERTY_DELETE || !t->waiting)
                    continue;
                t->waiting = 0;
                if (t->ended)
                    t->active = 0; // the requestor took the empty piece: done
                else if (mode != kDrip)
                    sendPiece(t);
                // A drip piece goes out when it is due.
            }
        } else if (type == XCB_SELECTION_REQUEST) {
            const xcb_selection_request_event_t* request = (xcb_selection_request_event_t*)event;
            const xcb_atom_t property = answerProperty(request);
            if (request->target == targets) {
                const xcb_atom_t list[] = { targets, timestamp, target };
                xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request->requestor, property,
                    XCB_ATOM_ATOM, 32, 3, list);
                notifyRequestor(connection, request, property);
            } else if (request->target == timestamp) {
                xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request->requestor, property,
                    XCB_ATOM_INTEGER, 32, 1, &ownedSince);
                notifyRequestor(connection, request, property);
            } else if (request->target == target && mode == kMute) {
                // Never answered.
            } else if (request->target == target) {
                // A new request on the same property replaces the transfer
                // before it.
                struct Transfer* t = NULL;
                for (int i = 0; i < kMaxTransfers && !t; ++i)
                    if (transfers[i].active && transfers[i].requestor == request->requestor
                        && transfers[i].property == property)
                        t = &transfers[i];
                for (int i = 0; i < kMaxTransfers && !t; ++i)
                    if (!transfers[i].active)
                        t = &transfers[i];
                if (!t) {
                    notifyRequestor(connection, request, XCB_ATOM_NONE);
                } else {
                    // Property changes on the requestor's window tell when
                    // it has taken a piece.
                    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
                    xcb_change_window_attributes(connection, request->requestor, XCB_CW_EVENT_MASK, &mask);
                    const uint32_t lowerBound = mode == kNormal ? (uint32_t)contentSize : 0;
                    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request->requestor, property, incr,
                        32, 1, &lowerBound);
                    memset(t, 0, sizeof *t);
                    t->active = 1;
                    t->requestor = request->requestor;
                    t->property = property;
                    t->waiting = 1; // until the requestor deletes the INCR property
                    t->dueAt = now();
                    notifyRequestor(connection, request, property);
                }
            } else {
                notifyRequestor(connection, request, XCB_ATOM_NONE);
            }
        }
        free(event);
    }
    xcb_disconnect(connection);
    return 0;
}
