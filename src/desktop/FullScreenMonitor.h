// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Which monitor a full-screen window covers. X11 window managers put a full-screen window on
// the monitor of their own choosing (xfwm4: the one with the pointer or the focused window),
// whatever place the window asked for; the EWMH message _NET_WM_FULLSCREEN_MONITORS names the
// monitor instead, and openbox, icewm and xfwm4 follow it. And whether the manager has let go
// of a window the program takes past it. Elsewhere than on X11 nothing happens.

#include <chrono>

class QScreen;
class QWindow;

// Asks the window manager to cover `screen` with `window` while it is full-screen. The window
// must be mapped (the manager ignores the message for a window it does not manage yet). False
// when there is no X server or no Xinerama monitor of the screen's place and size.
bool setFullScreenMonitor(QWindow* window, const QScreen* screen);

// Waits at most `limit` for the window manager to let go of `window`, which was just unmapped
// (ICCCM 4.1.4): until its WM_STATE is gone or says Withdrawn. A window mapped again before that
// is the manager's still, which may unmap it or put it back where it had it when it gets to the
// unmapping (xfwm4 does both). True when the manager let go, or there is none or no X server.
bool awaitWithdrawal(QWindow* window, std::chrono::milliseconds limit);
