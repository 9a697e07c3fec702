// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/WindowBackground.h"

#include <QGuiApplication>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <memory>

namespace {

// `value` 0..255 in the bits of `mask`, as Qt converts it when it paints into such pixels:
// cut off to fewer bits, the high bits repeated below it for more.
uint32_t channel(int value, uint32_t mask) {
    if (mask == 0)
        return 0;
    const int shift = std::countr_zero(mask);
    const int bits = std::popcount(mask >> shift);
    const auto v = uint32_t(value);
    uint32_t scaled = v;
    if (bits < 8)
        scaled = v >> (8 - bits);
    else if (bits > 8)
        scaled = (v << (bits - 8)) | (v >> std::max(0, 16 - bits));
    return (scaled << shift) & mask;
}

} // namespace

uint32_t backgroundPixel(const QColor& color, uint32_t redMask, uint32_t greenMask,
                         uint32_t blueMask, int depth) {
    uint32_t pixel = channel(color.red(), redMask) | channel(color.green(), greenMask) |
                     channel(color.blue(), blueMask);
    // A window with an alpha channel (32 bits deep) would be see-through where the alpha bits
    // are 0.
    if (depth == 32)
        pixel |= ~(redMask | greenMask | blueMask);
    return pixel;
}

void setWindowBackground(QWindow* window, const QColor& color) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !window)
        return;
    // The offscreen platform answers for X11 too where a display is set, without a connection.
    xcb_connection_t* c = x11->connection();
    if (!c)
        return;
    const auto id = xcb_window_t(window->winId());
    const std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, id), nullptr), &std::free);
    if (!attributes)
        return;
    for (auto screen = xcb_setup_roots_iterator(xcb_get_setup(c)); screen.rem;
         xcb_screen_next(&screen)) {
        for (auto depth = xcb_screen_allowed_depths_iterator(screen.data); depth.rem;
             xcb_depth_next(&depth)) {
            for (auto visual = xcb_depth_visuals_iterator(depth.data); visual.rem;
                 xcb_visualtype_next(&visual)) {
                const xcb_visualtype_t& v = *visual.data;
                if (v.visual_id != attributes->visual)
                    continue;
                const uint32_t pixel = backgroundPixel(color, v.red_mask, v.green_mask, v.blue_mask,
                                                       depth.data->depth);
                xcb_change_window_attributes(c, id, XCB_CW_BACK_PIXEL, &pixel);
                xcb_clear_area(c, 0, id, 0, 0, 0, 0);
                xcb_flush(c);
                return;
            }
        }
    }
}
