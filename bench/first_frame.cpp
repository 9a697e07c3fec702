// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up to the first frame shown: starts a program on the X display in $DISPLAY and waits
// for the first drawing into one of its windows once that window is mapped, as the X server
// itself reports it (DAMAGE), so Qt's own notion of "shown" does not enter. Prints the time in
// milliseconds on stdout, then ends the program.
// Usage: first_frame <program> [arguments...]

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <set>

extern char** environ;

namespace {
// Short-lived windows (Qt makes and drops a few) take their damage objects with them; a request
// that names one of those is of no interest.
int ignoreErrors(Display*, XErrorEvent*) {
    return 0;
}
} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: first_frame <program> [arguments...]\n");
        return 2;
    }
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::fprintf(stderr, "first_frame: cannot open the display\n");
        return 1;
    }
    int damageEvent = 0;
    int damageError = 0;
    if (!XDamageQueryExtension(dpy, &damageEvent, &damageError)) {
        std::fprintf(stderr, "first_frame: the X server has no DAMAGE extension\n");
        return 1;
    }
    XSetErrorHandler(ignoreErrors);
    const Window root = DefaultRootWindow(dpy);
    XSelectInput(dpy, root, SubstructureNotifyMask);
    XSync(dpy, False);

    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    pid_t child = 0;
    if (posix_spawnp(&child, argv[1], nullptr, nullptr, argv + 1, environ) != 0) {
        std::fprintf(stderr, "first_frame: cannot start %s\n", argv[1]);
        return 1;
    }

    std::set<Window> mapped;
    double firstMs = -1;
    const int fd = ConnectionNumber(dpy);
    while (firstMs < 0) {
        if (!XPending(dpy)) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 100) == 0) {
                if (std::chrono::duration<double>(Clock::now() - start).count() > 20)
                    break;
                int status = 0;
                if (waitpid(child, &status, WNOHANG) == child) {
                    child = 0;
                    break;
                }
                continue;
            }
        }
        XEvent ev;
        XNextEvent(dpy, &ev);
        if (ev.type == CreateNotify) {
            // Drawing is reported only for windows watched from before it happens.
            XDamageCreate(dpy, ev.xcreatewindow.window, XDamageReportNonEmpty);
        } else if (ev.type == MapNotify) {
            mapped.insert(ev.xmap.window);
        } else if (ev.type == damageEvent + XDamageNotify) {
            const auto* d = reinterpret_cast<const XDamageNotifyEvent*>(&ev);
            if (mapped.count(d->drawable))
                firstMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            XDamageSubtract(dpy, d->damage, None, None);
        }
    }

    if (child > 0) {
        kill(child, SIGTERM);
        waitpid(child, nullptr, 0);
    }
    XCloseDisplay(dpy);
    if (firstMs < 0) {
        std::fprintf(stderr, "first_frame: no frame within 20 s\n");
        return 1;
    }
    std::printf("%.1f\n", firstMs);
    return 0;
}
