// SPDX-License-Identifier: GPL-3.0-or-later
// Starts a program and returns as soon as it maps its first top-level window
// on the X display in $DISPLAY, then ends the program. Run it under a timer
// (hyperfine) to measure the time from start to a window on the screen.
//
//   map-time PROGRAM [ARG ...]
#include <xcb/xcb.h>

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: map-time PROGRAM [ARG ...]\n");
        return 2;
    }
    xcb_connection_t* c = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(c)) {
        fprintf(stderr, "map-time: cannot open the display\n");
        return 2;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, screen->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);

    pid_t child = fork();
    if (child == 0) {
        execvp(argv[1], argv + 1);
        perror("map-time: exec");
        _exit(127);
    }
    int status = 1;
    xcb_generic_event_t* e;
    while ((e = xcb_wait_for_event(c))) {
        const int type = e->response_type & 0x7f;
        free(e);
        if (type == XCB_MAP_NOTIFY) {
            status = 0;
            break;
        }
    }
    kill(child, SIGTERM);
    waitpid(child, NULL, 0);
    xcb_disconnect(c);
    return status;
}
