// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/FullScreenMonitor.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>
#include <xcb/xinerama.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>

namespace {

template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    const Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The screen's place in the X server's pixels: Qt keeps a screen's top left corner and divides
// only its size by the scale factor.
QRect nativeArea(const QScreen* screen) {
    const QRect area = screen->geometry();
    return {area.topLeft(), (QSizeF(area.size()) * screen->devicePixelRatio()).toSize()};
}

// The index of the Xinerama monitor with `area`, or of the one that holds its centre.
std::optional<uint32_t> monitorIndex(xcb_connection_t* c, const QRect& area) {
    const Reply<xcb_xinerama_query_screens_reply_t> reply(
        xcb_xinerama_query_screens_reply(c, xcb_xinerama_query_screens(c), nullptr), &std::free);
    if (!reply)
        return std::nullopt;
    const xcb_xinerama_screen_info_t* monitors =
        xcb_xinerama_query_screens_screen_info(reply.get());
    const int count = xcb_xinerama_query_screens_screen_info_length(reply.get());
    std::optional<uint32_t> holding;
    for (int i = 0; i < count; ++i) {
        const QRect monitor(monitors[i].x_org, monitors[i].y_org, monitors[i].width,
                            monitors[i].height);
        if (monitor == area)
            return uint32_t(i);
        if (!holding && monitor.contains(area.center()))
            holding = uint32_t(i);
    }
    return holding;
}

// The toolkit's connection to the X server, or null elsewhere. The offscreen platform answers
// for X11 too where a display is set, without a connection.
xcb_connection_t* x11Connection() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

} // namespace

bool setFullScreenMonitor(QWindow* window, const QScreen* screen) {
    xcb_connection_t* c = x11Connection();
    if (!c || !window || !screen)
        return false;
    const std::optional<uint32_t> index = monitorIndex(c, nativeArea(screen));
    const xcb_atom_t type = atom(c, "_NET_WM_FULLSCREEN_MONITORS");
    if (!index || type == XCB_ATOM_NONE)
        return false;
    const xcb_screen_t* root = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = xcb_window_t(window->winId());
    message.type = type;
    // Top, bottom, left and right edge all on the one monitor; 1: from a normal application.
    message.data.data32[0] = *index;
    message.data.data32[1] = *index;
    message.data.data32[2] = *index;
    message.data.data32[3] = *index;
    message.data.data32[4] = 1;
    xcb_send_event(c, 0, root->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(c);
    return true;
}

bool awaitWithdrawal(QWindow* window, std::chrono::milliseconds limit) {
    xcb_connection_t* c = x11Connection();
    if (!c || !window)
        return true;
    const xcb_atom_t wmState = atom(c, "WM_STATE");
    if (wmState == XCB_ATOM_NONE)
        return true;
    const auto id = xcb_window_t(window->winId());
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const Reply<xcb_get_property_reply_t> reply(
            xcb_get_property_reply(c, xcb_get_property(c, 0, id, wmState, wmState, 0, 1), nullptr),
            &std::free);
        // No reply: the window is gone, and nobody holds it.
        if (!reply || reply->type == XCB_ATOM_NONE ||
            xcb_get_property_value_length(reply.get()) < 4)
            return true;
        constexpr uint32_t Withdrawn = 0;
        if (*static_cast<const uint32_t*>(xcb_get_property_value(reply.get())) == Withdrawn)
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        // The manager answers within milliseconds: asked again every 2 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}
