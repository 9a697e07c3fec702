// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The X11 half of keeping the screen awake, for where the session bus gives no inhibition: the
// suspension of the X server's screensaver and DPMS timers through the MIT-SCREEN-SAVER
// extension, and xscreensaver's own deactivate request. The X11 headers stay in its source:
// their macros (None, Bool, Status, ...) must not reach the Qt code.

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcScreenSaver)

struct _XDisplay; // Xlib's Display

class X11ScreenSaver {
public:
    X11ScreenSaver() = default;
    ~X11ScreenSaver();
    X11ScreenSaver(const X11ScreenSaver&) = delete;
    X11ScreenSaver& operator=(const X11ScreenSaver&) = delete;

    // Finds the display of the xcb platform and checks that its server can suspend the timers.
    bool open();
    void setSuspended(bool on);
    // Sends xscreensaver's deactivate request to its window, if there is one.
    bool deactivateXScreenSaver();

private:
    _XDisplay* display_ = nullptr;
    bool ownDisplay_ = false;
    bool suspended_ = false;
    // xscreensaver's atoms, asked of the server once each (an atom lives as long as the server):
    // 0 until known. The first exists only once an xscreensaver has run on the server.
    unsigned long versionAtom_ = 0;
    unsigned long commandAtom_ = 0;
    unsigned long deactivateAtom_ = 0;
};
