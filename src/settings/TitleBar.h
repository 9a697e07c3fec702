// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Whether a window put at a stored place can still be taken by its title bar: a placement on a
// screen that is no longer attached (a projector unplugged since) would open it out of sight.

#include <QList>
#include <QRect>
#include <QtGlobal>

// True when enough of the title strip of a window with its top left corner at `left`, `top` and
// `width` pixels wide lies on one of the screens (given by their geometries): at least 100
// pixels of its width and 8 of the 24 rows beneath its top edge, on a single screen. The
// arithmetic is 64-bit, so any stored 32-bit place gives an answer.
bool titleBarOnScreen(qint64 left, qint64 top, qint64 width, const QList<QRect>& screens);
