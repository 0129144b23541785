// SPDX-License-Identifier: GPL-3.0-or-later
// Asks an X11 window to close, as a window manager's close button does (WM_DELETE_WINDOW).
//   send_close WINDOW_ID
#include <cstdio>
#include <cstdlib>

#include <X11/Xlib.h>

// Sends one client message to the window given by number, and exits with 0 when it was sent, 1
// without a display or on a failed send, and 2 on wrong usage.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: send_close WINDOW_ID\n", stderr);
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fputs("send_close: no display\n", stderr);
        return 1;
    }
    // Base 0 takes both decimal and 0x-prefixed numbers.
    const Window window = std::strtoul(argv[1], nullptr, 0);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    const Status sent = XSendEvent(display, window, False, NoEventMask, &event);
    // Closing also flushes the queued request to the server.
    XCloseDisplay(display);
    return sent != 0 ? 0 : 1;
}
