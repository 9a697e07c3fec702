// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/X11ScreenSaver.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

// After Qt's headers: their macros clash with Qt's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

X11ScreenSaver::~X11ScreenSaver() {
    setSuspended(false);
    if (ownDisplay_)
        XCloseDisplay(display_);
}

bool X11ScreenSaver::open() {
    if (display_ != nullptr)
        return true;
#if QT_CONFIG(xcb)
    auto* const x11App = qGuiApp != nullptr
                             ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>()
                             : nullptr;
    if (x11App == nullptr)
        return false; // not on the xcb platform: Wayland, offscreen, or no GUI at all
    Display* display = x11App->display();
    const bool own = display == nullptr; // Qt without Xlib: a connection of our own
    if (own) {
        display = XOpenDisplay(nullptr);
        if (display == nullptr)
            return false;
    }
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    // XScreenSaverSuspend came with version 1.1 of the extension.
    const bool usable = XScreenSaverQueryExtension(display, &eventBase, &errorBase) &&
                        XScreenSaverQueryVersion(display, &major, &minor) &&
                        (major > 1 || (major == 1 && minor >= 1));
    if (!usable) {
        if (own)
            XCloseDisplay(display);
        return false;
    }
    display_ = display;
    ownDisplay_ = own;
    return true;
#else
    return false;
#endif
}

bool X11ScreenSaver::deactivateXScreenSaver() {
    if (display_ == nullptr || (!ownDisplay_ && qGuiApp == nullptr))
        return false;
    // xscreensaver marks its window, a child of the root, with the _SCREENSAVER_VERSION property
    // and takes commands as SCREENSAVER client messages to it (as xscreensaver-command sends
    // them). Where no xscreensaver ever ran, the server has no such atom, and one round trip
    // tells so: the root's windows are looked through only where there can be one (each look
    // is a round trip, the program's thread waiting, every 50 s).
    if (versionAtom_ == 0)
        versionAtom_ = XInternAtom(display_, "_SCREENSAVER_VERSION", True);
    if (versionAtom_ == 0)
        return false;
    const Window root = DefaultRootWindow(display_);
    Window rootReturn = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display_, root, &rootReturn, &parent, &children, &count) == 0)
        return false;
    Window saver = 0;
    for (unsigned i = 0; i < count && saver == 0; ++i) {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display_, children[i], versionAtom_, 0, 200, False, XA_STRING, &type,
                               &format, &items, &after, &data) == Success &&
            type != 0 && data != nullptr)
            saver = children[i];
        if (data != nullptr)
            XFree(data);
    }
    if (children != nullptr)
        XFree(children);
    if (saver == 0)
        return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.display = display_;
    event.xclient.window = saver;
    if (commandAtom_ == 0)
        commandAtom_ = XInternAtom(display_, "SCREENSAVER", False);
    if (deactivateAtom_ == 0)
        deactivateAtom_ = XInternAtom(display_, "DEACTIVATE", False);
    event.xclient.message_type = commandAtom_;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(deactivateAtom_);
    XSendEvent(display_, saver, False, 0L, &event);
    XFlush(display_);
    qCDebug(lcScreenSaver) << "asked xscreensaver to deactivate";
    return true;
}

void X11ScreenSaver::setSuspended(bool on) {
    if (display_ == nullptr || on == suspended_)
        return;
    if (!ownDisplay_ && qGuiApp == nullptr) {
        // Qt's connection closed with the application, and the server lifted the suspension.
        display_ = nullptr;
        suspended_ = false;
        return;
    }
    // The server counts suspensions per client, so each True is matched by exactly one False.
    XScreenSaverSuspend(display_, on ? True : False);
    XFlush(display_);
    suspended_ = on;
    qCDebug(lcScreenSaver) << (on ? "suspended" : "resumed") << "the X11 screensaver";
}
