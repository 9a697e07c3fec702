// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Whether a window put at a stored place can still be taken by its title bar: a placement on a
// screen that is no longer attached (a projector unplugged since) would open it out of sight.

#include <QList>
#include <QPoint>
#include <QRect>
#include <QtGlobal>

// True when enough of the title strip of a window with its top left corner at `left`, `top` and
// `width` pixels wide lies on one of the screens (given by their geometries): at least 100
// pixels of its width and 8 of the 24 rows beneath its top edge, on a single screen. The
// arithmetic is 64-bit, so any stored 32-bit place gives an answer.
bool titleBarOnScreen(qint64 left, qint64 top, qint64 width, const QList<QRect>& screens);

// A screen as Qt gives it: its geometry in device-independent pixels and how many of the window
// system's pixels make one. Qt keeps a screen's top left corner and divides its size.
struct ScreenScale {
    QRect geometry;
    double ratio = 1.0;
};
// A place in the window system's pixels (what ravelon.ini keeps, and the design-time place) in
// Qt's device-independent pixels, and back, by the screen that holds it (else the first).
QPoint toLogical(const QPoint& native, const QList<ScreenScale>& screens);
QPoint toNative(const QPoint& logical, const QList<ScreenScale>& screens);

// Where a window whose frame is `frame` must go so that its title strip (24 rows) from the left
// edge through `button` (in the frame's coordinates), and the button, lie on the screen that
// holds most of the frame, or on the first one when none does. Unchanged when they do already.
QPoint keepReachable(const QRect& frame, const QRect& button, const QList<QRect>& screens);
