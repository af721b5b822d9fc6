// SPDX-License-Identifier: GPL-3.0-or-later
// A drag and drop source speaking XDND, as a file manager or a browser is:
//   drag_source X Y TYPE FILE
// drags the bytes of FILE, offered as TYPE (text/uri-list, image/png, ...),
// to the screen point X, Y and drops them there when the window under it
// takes them. No window manager and no pointer are needed: it finds the
// XdndAware top-level window under the point, sends XdndEnter and
// XdndPosition, waits for the XdndStatus, then either drops (XdndDrop,
// answering the target's requests for the XdndSelection) and waits for
// XdndFinished, or leaves (XdndLeave).
// Prints "accepted" or "refused" for the status, then "finished" once the
// target has taken the drop. Exits 0 when the drop was taken or refused as
// the target said, 1 on any failure, also when the target does not answer
// within 30 seconds (a limit only a failing run reaches, on a loaded machine too).
#include "xcb_helpers.h"

enum { kMaxBytes = 200 * 1024, kXdndVersion = 5, kTimeoutMs = 30000 };

static xcb_connection_t* connection;
static xcb_window_t source;
static xcb_atom_t typeAtom;
static unsigned char* bytes;
static size_t size;
static xcb_timestamp_t ownedSince;

static int fail(const char* what)
{
    fprintf(stderr, "drag_source: %s\n", what);
    return 1;
}

// The XDND version `window` declares in XdndAware, 0 when none.
static uint32_t xdndVersion(xcb_window_t window, xcb_atom_t aware)
{
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, aware, XCB_ATOM_ATOM, 0, 1), NULL);
    uint32_t version = 0;
    if (reply && reply->type == XCB_ATOM_ATOM && reply->format == 32
        && xcb_get_property_value_length(reply) >= 4)
        version = *(uint32_t*)xcb_get_property_value(reply);
    free(reply);
    return version;
}

// The topmost XdndAware window under the point, walking down from the root
// as a source does; XCB_WINDOW_NONE when there is none.
static xcb_window_t dropTarget(xcb_window_t root, int16_t x, int16_t y, xcb_atom_t aware, uint32_t* version)
{
    xcb_window_t window = root;
    for (;;) {
        xcb_translate_coordinates_reply_t* reply = xcb_translate_coordinates_reply(
            connection, xcb_translate_coordinates(connection, root, window, x, y), NULL);
        const xcb_window_t child = reply ? reply->child : XCB_WINDOW_NONE;
        free(reply);
        if (child == XCB_WINDOW_NONE)
            return XCB_WINDOW_NONE;
        *version = xdndVersion(child, aware);
        if (*version >= 3)
            return child;
        window = child;
    }
}

// Sends an XDND message from the source to `target`.
static void sendMessage(
    xcb_window_t target, xcb_atom_t type, uint32_t l1, uint32_t l2, uint32_t l3, uint32_t l4)
{
    const uint32_t data[5] = { source, l1, l2, l3, l4 };
    sendClientMessage(connection, target, type, data);
}

// Answers a request for the XdndSelection: TARGETS, or the dragged bytes.
static void answerRequest(const xcb_selection_request_event_t* request, xcb_atom_t targets)
{
    const xcb_atom_t property = answerProperty(request);
    xcb_atom_t answered = XCB_ATOM_NONE;
    if (request->target == targets) {
        const xcb_atom_t list[] = { targets, typeAtom };
        xcb_change_property(
            connection, XCB_PROP_MODE_REPLACE, request->requestor, property, XCB_ATOM_ATOM, 32, 2, list);
        answered = property;
    } else if (request->target == typeAtom) {
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request->requestor, property, typeAtom, 8,
            (uint32_t)size, bytes);
        answered = property;
    }
    notifyRequestor(connection, request, answered);
}

int main(int argc, char* argv[])
{
    if (argc != 5) {
        fprintf(stderr, "usage: %s X Y TYPE FILE\n", argv[0]);
        return 2;
    }
    const int16_t x = (int16_t)atoi(argv[1]);
    const int16_t y = (int16_t)atoi(argv[2]);
    if (!readWholeFile(argv[4], kMaxBytes, &bytes, &size))
        return fail("cannot read the file, or it is over 200 KiB (no INCR transfers here)");

    connection = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(connection))
        return fail("cannot open the display");
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    typeAtom = internAtom(connection, argv[3]);
    const xcb_atom_t aware = internAtom(connection, "XdndAware");
    const xcb_atom_t selection = internAtom(connection, "XdndSelection");
    const xcb_atom_t enter = internAtom(connection, "XdndEnter");
    const xcb_atom_t position = internAtom(connection, "XdndPosition");
    const xcb_atom_t status = internAtom(connection, "XdndStatus");
    const xcb_atom_t leave = internAtom(connection, "XdndLeave");
    const xcb_atom_t drop = internAtom(connection, "XdndDrop");
    const xcb_atom_t finished = internAtom(connection, "XdndFinished");
    const xcb_atom_t copy = internAtom(connection, "XdndActionCopy");
    const xcb_atom_t targets = internAtom(connection, "TARGETS");

    // The source's own window, which owns the selection and gets the
    // target's answers; a property change on it gives a server time.
    source = createOwnWindow(connection, screen);
    const long long deadline = monotonicMs() + kTimeoutMs;
    ownedSince = serverTime(connection, source, deadline);
    if (ownedSince == XCB_CURRENT_TIME)
        return fail("no server time");
    if (!ownSelection(connection, source, selection, ownedSince))
        return fail("cannot own the XdndSelection");

    uint32_t version = 0;
    const xcb_window_t target = dropTarget(screen->root, x, y, aware, &version);
    if (target == XCB_WINDOW_NONE)
        return fail("no XdndAware window under the point");
    if (version > kXdndVersion)
        version = kXdndVersion;

    // Up to three types go in the enter message itself.
    sendMessage(target, enter, version << 24, typeAtom, XCB_ATOM_NONE, XCB_ATOM_NONE);
    sendMessage(target, position, 0, (uint32_t)x << 16 | (uint16_t)y, ownedSince, copy);

    int accepted = -1; // not known yet
    int done = 0;
    xcb_generic_event_t* event;
    while (!done && (event = nextEvent(connection, deadline))) {
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_SELECTION_REQUEST) {
            answerRequest((xcb_selection_request_event_t*)event, targets);
        } else if (type == XCB_CLIENT_MESSAGE) {
            const xcb_client_message_event_t* message = (xcb_client_message_event_t*)event;
            if (message->type == status && accepted < 0) {
                accepted = message->data.data32[1] & 1;
                printf("%s\n", accepted ? "accepted" : "refused");
                fflush(stdout);
                if (accepted) {
                    sendMessage(target, drop, 0, ownedSince, 0, 0);
                } else {
                    sendMessage(target, leave, 0, 0, 0, 0);
                    done = 1;
                }
            } else if (message->type == finished && accepted == 1) {
                // From version 5 the target says whether it took the drop.
                if (version >= 5 && !(message->data.data32[1] & 1)) {
                    free(event);
                    return fail("the target did not take the drop");
                }
                printf("finished\n");
                fflush(stdout);
                done = 1;
            }
        }
        free(event);
    }
    if (!done)
        return fail(accepted < 0 ? "no XdndStatus from the target" : "no XdndFinished from the target");
    xcb_disconnect(connection);
    return 0;
}
