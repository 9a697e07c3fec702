// SPDX-License-Identifier: GPL-3.0-or-later
// The floor of the whole-program benchmarks: the least an X11 clock can cost. Its digits are
// drawn once into pixmaps that the X server holds, 107 px for the time of day and 313 px for
// the seconds (seven segments, plain rectangles); each second it copies the digits that
// changed, requests that need no reply, on one thread woken once a second by a timerfd aimed
// at the wall-clock second. A fixed 796 x 567 window, as the minimal Qt clock's.

#include <xcb/xcb.h>

#include <poll.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {
xcb_connection_t* c;
xcb_window_t window;
xcb_gcontext_t ink, paper;
struct Size {
    int w, h, x, y; // a digit's cell, and where the first digit goes
    xcb_pixmap_t digits[10];
};
Size small{60, 107, 0, 44, {}}, large{188, 313, 0, 212, {}};

// Segments a..g of each digit, as bits 0..6.
constexpr uint8_t Segments[10] = {0x3f, 0x06, 0x5b, 0x4f, 0x66, 0x6d, 0x7d, 0x07, 0x7f, 0x6f};

void makeDigits(Size& s, xcb_window_t root, uint8_t depth) {
    const int t = s.h / 10, w = s.w - 2 * t, h = (s.h - 3 * t) / 2;
    const xcb_rectangle_t seg[7] = {
        {int16_t(t), 0, uint16_t(w), uint16_t(t)},                      // a
        {int16_t(t + w), int16_t(t), uint16_t(t), uint16_t(h)},         // b
        {int16_t(t + w), int16_t(2 * t + h), uint16_t(t), uint16_t(h)}, // c
        {int16_t(t), int16_t(2 * t + 2 * h), uint16_t(w), uint16_t(t)}, // d
        {0, int16_t(2 * t + h), uint16_t(t), uint16_t(h)},              // e
        {0, int16_t(t), uint16_t(t), uint16_t(h)},                      // f
        {int16_t(t), int16_t(t + h), uint16_t(w), uint16_t(t)}};        // g
    for (int d = 0; d < 10; ++d) {
        s.digits[d] = xcb_generate_id(c);
        xcb_create_pixmap(c, depth, s.digits[d], root, uint16_t(s.w), uint16_t(s.h));
        const xcb_rectangle_t all{0, 0, uint16_t(s.w), uint16_t(s.h)};
        xcb_poly_fill_rectangle(c, s.digits[d], paper, 1, &all);
        for (int i = 0; i < 7; ++i)
            if (Segments[d] >> i & 1)
                xcb_poly_fill_rectangle(c, s.digits[d], ink, 1, &seg[i]);
    }
}

void put(const Size& s, int at, int digit) {
    xcb_copy_area(c, s.digits[digit], window, ink, 0, 0, int16_t(s.x + at * s.w), int16_t(s.y),
                  uint16_t(s.w), uint16_t(s.h));
}

int shown[8]; // the digits on screen: HH MM SS of the time, SS large; -1 for none

void show(bool all) {
    const time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    const int digits[8] = {local.tm_hour / 10, local.tm_hour % 10, local.tm_min / 10,
                           local.tm_min % 10,  local.tm_sec / 10,  local.tm_sec % 10,
                           local.tm_sec / 10,  local.tm_sec % 10};
    for (int i = 0; i < 8; ++i) {
        if (all || digits[i] != shown[i])
            put(i < 6 ? small : large, i < 6 ? i + i / 2 : i - 6, digits[i]);
        shown[i] = digits[i];
    }
    xcb_flush(c);
}
} // namespace

int main() {
    c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "minimal_xcb_clock: no X server\n");
        return 1;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    window = xcb_generate_id(c);
    const uint32_t values[] = {screen->white_pixel, XCB_EVENT_MASK_EXPOSURE};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 796, 567, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    const char title[] = "minimal xcb clock";
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        sizeof title - 1, title);
    ink = xcb_generate_id(c);
    paper = xcb_generate_id(c);
    const uint32_t inkValues[] = {screen->black_pixel, 0};
    const uint32_t paperValues[] = {screen->white_pixel, 0};
    xcb_create_gc(c, ink, window, XCB_GC_FOREGROUND | XCB_GC_GRAPHICS_EXPOSURES, inkValues);
    xcb_create_gc(c, paper, window, XCB_GC_FOREGROUND | XCB_GC_GRAPHICS_EXPOSURES, paperValues);
    makeDigits(small, screen->root, screen->root_depth);
    makeDigits(large, screen->root, screen->root_depth);
    xcb_map_window(c, window);
    xcb_flush(c);

    const int timer = timerfd_create(CLOCK_REALTIME, TFD_CLOEXEC);
    for (;;) {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        const itimerspec next{{0, 0}, {now.tv_sec + 1, 0}};
        timerfd_settime(timer, TFD_TIMER_ABSTIME, &next, nullptr);
        pollfd fds[2] = {{xcb_get_file_descriptor(c), POLLIN, 0}, {timer, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0)
            continue;
        bool exposed = false;
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            exposed = exposed || (event->response_type & 0x7f) == XCB_EXPOSE;
            free(event);
        }
        if (xcb_connection_has_error(c))
            return 0;
        uint64_t expirations = 0;
        if (fds[1].revents & POLLIN)
            (void)!read(timer, &expirations, sizeof expirations);
        if (exposed || expirations)
            show(exposed);
    }
}
