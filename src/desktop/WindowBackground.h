// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The background of an X11 window: the colour the X server fills it with wherever nothing is
// drawn into it (exposed, resized, or before the first frame), so that a window can keep no
// pixels of its own. Elsewhere than on X11 nothing happens.

#include <QColor>

#include <cstdint>

class QWindow;

// The pixel of a window whose visual has these masks and depth that shows `color` as Qt
// paints it into such a window.
uint32_t backgroundPixel(const QColor& color, uint32_t redMask, uint32_t greenMask,
                         uint32_t blueMask, int depth);

// Lets the X server fill `window` (its native window must exist) with `color`, and fills it
// at once.
void setWindowBackground(QWindow* window, const QColor& color);
