// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Which monitor a full-screen window covers. X11 window managers put a full-screen window on
// the monitor of their own choosing (xfwm4: the one with the pointer or the focused window),
// whatever place the window asked for; the EWMH message _NET_WM_FULLSCREEN_MONITORS names the
// monitor instead, and openbox, icewm and xfwm4 follow it. Elsewhere than on X11 nothing
// happens.

class QScreen;
class QWindow;

// Asks the window manager to cover `screen` with `window` while it is full-screen. The window
// must be mapped (the manager ignores the message for a window it does not manage yet). False
// when there is no X server or no Xinerama monitor of the screen's place and size.
bool setFullScreenMonitor(QWindow* window, const QScreen* screen);
