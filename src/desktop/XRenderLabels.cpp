// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/XRenderLabels.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMetaObject>
#include <QObject>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/render.h>
#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace {

template <class T> using Reply = std::unique_ptr<T, decltype(&std::free)>;
template <class T> Reply<T> reply(T* r) {
    return Reply<T>(r, &std::free);
}

// x * y / 255, rounded, as RENDER's 8-bit arithmetic has it.
int mul255(int x, int y) {
    const int t = x * y + 128;
    return (t + (t >> 8)) >> 8;
}

xcb_render_color_t renderColor(QRgb rgb) {
    return {uint16_t(qRed(rgb) * 257), uint16_t(qGreen(rgb) * 257), uint16_t(qBlue(rgb) * 257),
            0xffff};
}

xcb_rectangle_t rectangle(const QRect& r) {
    return {int16_t(r.x()), int16_t(r.y()), uint16_t(r.width()), uint16_t(r.height())};
}

// A format of 8 bits a channel, red above green above blue, as the masks are blended into.
bool eightBitsAChannel(const xcb_render_pictforminfo_t& f) {
    return f.type == XCB_RENDER_PICT_TYPE_DIRECT && (f.depth == 24 || f.depth == 32) &&
           f.direct.red_shift == 16 && f.direct.red_mask == 0xff && f.direct.green_shift == 8 &&
           f.direct.green_mask == 0xff && f.direct.blue_shift == 0 && f.direct.blue_mask == 0xff;
}

} // namespace

struct XRenderLabels::Private : QAbstractNativeEventFilter {
    struct Screen {
        xcb_visualid_t visual;
        uint8_t depth;
        xcb_colormap_t colormap;
        xcb_render_pictformat_t format;
    };

    xcb_connection_t* c = nullptr;
    QHash<xcb_window_t, Screen> screens; // by root window
    xcb_window_t firstRoot = 0;
    xcb_render_pictformat_t a8 = 0;
    bool inputShape = false; // SHAPE 1.1: windows that take no part of the pointer
    int a8Pad = 32;
    xcb_gcontext_t gc8 = 0;
    QHash<QRgb, xcb_render_picture_t> fills;
    QHash<xcb_window_t, Window*> windows;
    // The labels of one tick go to the server in one write, once the tick is done.
    QObject flusher;
    bool flushPending = false;
    int holds = 0;
    bool flushHeld = false;

    void flushSoon() {
        if (holds > 0) {
            flushHeld = true;
            return;
        }
        if (flushPending)
            return;
        flushPending = true;
        QMetaObject::invokeMethod(
            &flusher,
            [this] {
                flushPending = false;
                xcb_flush(c);
            },
            Qt::QueuedConnection);
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t" || windows.isEmpty())
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        switch (event->response_type & 0x7f) {
        case XCB_EXPOSE: {
            const auto* e = reinterpret_cast<const xcb_expose_event_t*>(event);
            if (Window* w = windows.value(e->window)) {
                w->exposedArea_ |= QRect(e->x, e->y, e->width, e->height);
                if (e->count == 0) {
                    const QRect area = std::exchange(w->exposedArea_, QRect());
                    if (w->exposed)
                        w->exposed(area);
                }
            }
            break;
        }
        case XCB_VISIBILITY_NOTIFY: {
            const auto* e = reinterpret_cast<const xcb_visibility_notify_event_t*>(event);
            if (Window* w = windows.value(e->window))
                w->covered_ = e->state == XCB_VISIBILITY_FULLY_OBSCURED;
            break;
        }
        default:
            break;
        }
        return false;
    }
};

XRenderLabels::XRenderLabels(std::unique_ptr<Private> p) : d(std::move(p)) {
    QCoreApplication::instance()->installNativeEventFilter(d.get());
}

// The server frees what the program holds when its connection closes; the connection may
// already be gone here.
XRenderLabels::~XRenderLabels() = default;

std::shared_ptr<XRenderLabels> XRenderLabels::open() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return nullptr;
    xcb_connection_t* c = x11->connection();
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_render_id);
    if (!ext || !ext->present)
        return nullptr;
    // The three questions go out together: one round trip, not three.
    const xcb_query_extension_reply_t* shape = xcb_get_extension_data(c, &xcb_shape_id);
    const bool hasShape = shape && shape->present;
    const auto versionCookie = xcb_render_query_version(c, 0, 11);
    const auto formatsCookie = xcb_render_query_pict_formats(c);
    xcb_shape_query_version_cookie_t shapeCookie{};
    if (hasShape)
        shapeCookie = xcb_shape_query_version(c);
    const auto version = reply(xcb_render_query_version_reply(c, versionCookie, nullptr));
    const auto formats = reply(xcb_render_query_pict_formats_reply(c, formatsCookie, nullptr));
    const auto shapeVersion = hasShape
                                  ? reply(xcb_shape_query_version_reply(c, shapeCookie, nullptr))
                                  : reply<xcb_shape_query_version_reply_t>(nullptr);
    // Solid fills came with 0.10.
    if (!version || (version->major_version == 0 && version->minor_version < 10))
        return nullptr;
    if (!formats)
        return nullptr;

    auto p = std::make_unique<Private>();
    p->c = c;
    p->inputShape =
        shapeVersion && (shapeVersion->major_version > 1 || shapeVersion->minor_version >= 1);
    QHash<xcb_render_pictformat_t, xcb_render_pictforminfo_t> byId;
    for (auto f = xcb_render_query_pict_formats_formats_iterator(formats.get()); f.rem;
         xcb_render_pictforminfo_next(&f)) {
        byId.insert(f.data->id, *f.data);
        const xcb_render_pictforminfo_t& info = *f.data;
        if (info.type == XCB_RENDER_PICT_TYPE_DIRECT && info.depth == 8 &&
            info.direct.alpha_mask == 0xff && info.direct.red_mask == 0 &&
            info.direct.green_mask == 0 && info.direct.blue_mask == 0)
            p->a8 = info.id;
    }
    if (!p->a8)
        return nullptr;
    const xcb_setup_t* setup = xcb_get_setup(c);
    bool a8Format = false;
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f)) {
        if (f.data->depth == 8 && f.data->bits_per_pixel == 8) {
            p->a8Pad = f.data->scanline_pad;
            a8Format = true;
        }
    }
    if (!a8Format)
        return nullptr;

    // The format RENDER gives each screen's default visual.
    QHash<xcb_visualid_t, xcb_render_pictformat_t> visualFormats;
    for (auto s = xcb_render_query_pict_formats_screens_iterator(formats.get()); s.rem;
         xcb_render_pictscreen_next(&s)) {
        for (auto depth = xcb_render_pictscreen_depths_iterator(s.data); depth.rem;
             xcb_render_pictdepth_next(&depth)) {
            for (auto v = xcb_render_pictdepth_visuals_iterator(depth.data); v.rem;
                 xcb_render_pictvisual_next(&v))
                visualFormats.insert(v.data->visual, v.data->format);
        }
    }
    for (auto s = xcb_setup_roots_iterator(setup); s.rem; xcb_screen_next(&s)) {
        const xcb_screen_t& screen = *s.data;
        const auto format = visualFormats.value(screen.root_visual);
        if (!format || !eightBitsAChannel(byId.value(format)))
            return nullptr;
        p->screens.insert(screen.root,
                          {screen.root_visual, screen.root_depth, screen.default_colormap, format});
        if (!p->firstRoot)
            p->firstRoot = screen.root;
    }
    return std::shared_ptr<XRenderLabels>(new XRenderLabels(std::move(p)));
}

QRgb XRenderLabels::blend(QRgb text, QRgb background, int coverage) {
    const auto mix = [coverage](int t, int b) {
        return mul255(t, coverage) + mul255(b, 255 - coverage);
    };
    return qRgb(mix(qRed(text), qRed(background)), mix(qGreen(text), qGreen(background)),
                mix(qBlue(text), qBlue(background)));
}

void XRenderLabels::holdFlush() {
    ++d->holds;
}

void XRenderLabels::releaseFlush() {
    if (--d->holds > 0 || !d->flushHeld)
        return;
    d->flushHeld = false;
    xcb_flush(d->c);
}

uint32_t XRenderLabels::solidFill(QRgb color) {
    const QRgb key = color | 0xff000000u;
    auto it = d->fills.constFind(key);
    if (it == d->fills.cend()) {
        const xcb_render_picture_t picture = xcb_generate_id(d->c);
        xcb_render_create_solid_fill(d->c, picture, renderColor(key));
        it = d->fills.insert(key, picture);
    }
    return *it;
}

XRenderLabels::Masks::Masks(std::shared_ptr<XRenderLabels> server) : server_(std::move(server)) {}

XRenderLabels::Masks::~Masks() {
    xcb_connection_t* c = server_->d->c;
    for (const Mask& mask : std::as_const(masks_)) {
        xcb_render_free_picture(c, mask.picture);
        xcb_free_pixmap(c, mask.pixmap);
    }
}

void XRenderLabels::Masks::add(quint32 key, const QImage& coverage) {
    if (masks_.contains(key) || coverage.isNull())
        return;
    Private& p = *server_->d;
    xcb_connection_t* c = p.c;
    const int width = coverage.width();
    const int height = coverage.height();
    Mask mask{xcb_generate_id(c), xcb_generate_id(c)};
    xcb_create_pixmap(c, 8, mask.pixmap, p.firstRoot, uint16_t(width), uint16_t(height));
    if (!p.gc8) {
        p.gc8 = xcb_generate_id(c);
        xcb_create_gc(c, p.gc8, mask.pixmap, 0, nullptr);
    }
    // Rows padded as the server takes them, in requests of at most 256 KB; an image whose
    // rows are padded so already goes as it is.
    const int padBytes = std::max(1, p.a8Pad / 8);
    const int stride = (width + padBytes - 1) / padBytes * padBytes;
    const int band = std::max(1, std::min(height, (256 * 1024) / stride));
    const bool asItIs = coverage.bytesPerLine() == stride;
    QByteArray rows;
    if (!asItIs)
        rows = QByteArray(qsizetype(stride) * band, '\0');
    for (int top = 0; top < height; top += band) {
        const int n = std::min(band, height - top);
        const uchar* data = coverage.constScanLine(top);
        if (!asItIs) {
            for (int y = 0; y < n; ++y)
                std::copy_n(coverage.constScanLine(top + y), width,
                            rows.data() + qsizetype(y) * stride);
            data = reinterpret_cast<const uchar*>(rows.constData());
        }
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, mask.pixmap, p.gc8, uint16_t(width),
                      uint16_t(n), 0, int16_t(top), 0, 8, uint32_t(stride * n), data);
    }
    xcb_render_create_picture(c, mask.picture, mask.pixmap, p.a8, 0, nullptr);
    masks_.insert(key, mask);
}

XRenderLabels::Window::Window(std::shared_ptr<XRenderLabels> server) : server_(std::move(server)) {}

XRenderLabels::Window::~Window() {
    destroy();
}

void XRenderLabels::Window::destroy() {
    if (!window_)
        return;
    Private& p = *server_->d;
    p.windows.remove(window_);
    xcb_render_free_picture(p.c, picture_);
    xcb_destroy_window(p.c, window_);
    xcb_flush(p.c);
    window_ = picture_ = 0;
    parent_ = 0;
    mapped_ = covered_ = false;
    geometry_ = {};
}

void XRenderLabels::Window::create(WId parent) {
    Private& p = *server_->d;
    xcb_connection_t* c = p.c;
    // With one X screen (the rule, however many monitors) the parent is on it; otherwise the
    // server says on which.
    xcb_window_t root = p.firstRoot;
    if (p.screens.size() > 1) {
        const auto where =
            reply(xcb_get_geometry_reply(c, xcb_get_geometry(c, xcb_drawable_t(parent)), nullptr));
        if (!where || !p.screens.contains(where->root))
            return;
        root = where->root;
    }
    const Private::Screen& screen = p.screens[root];
    window_ = xcb_generate_id(c);
    // No background: a draw fills what it shows, and an exposure is drawn at once. The window
    // takes no input: the pointer's events go to the window beneath, the label's parent.
    const uint32_t values[] = {XCB_BACK_PIXMAP_NONE,
                               0,
                               XCB_GRAVITY_NORTH_WEST,
                               XCB_BACKING_STORE_NOT_USEFUL,
                               XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_VISIBILITY_CHANGE,
                               screen.colormap};
    xcb_create_window(c, screen.depth, window_, xcb_window_t(parent), int16_t(geometry_.x()),
                      int16_t(geometry_.y()), uint16_t(geometry_.width()),
                      uint16_t(geometry_.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen.visual,
                      XCB_CW_BACK_PIXMAP | XCB_CW_BORDER_PIXEL | XCB_CW_BIT_GRAVITY |
                          XCB_CW_BACKING_STORE | XCB_CW_EVENT_MASK | XCB_CW_COLORMAP,
                      values);
    // Not even the pointer's position: the view beneath, not this window, is under the pointer.
    if (p.inputShape)
        xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED,
                             window_, 0, 0, 0, nullptr);
    picture_ = xcb_generate_id(c);
    xcb_render_create_picture(c, picture_, window_, screen.format, 0, nullptr);
    parent_ = parent;
    p.windows.insert(window_, this);
}

bool XRenderLabels::Window::place(WId parent, const QRect& geometry, bool shown) {
    xcb_connection_t* c = server_->d->c;
    shown = shown && !geometry.isEmpty() && parent;
    bool changed = false;
    if (parent != parent_) {
        destroy();
        if (!shown)
            return false;
        geometry_ = geometry;
        create(parent);
        if (!window_)
            return false;
        changed = true;
    } else if (!window_) {
        return false;
    } else if (geometry != geometry_ && !geometry.isEmpty()) {
        geometry_ = geometry;
        const uint32_t values[] = {uint32_t(geometry.x()), uint32_t(geometry.y()),
                                   uint32_t(geometry.width()), uint32_t(geometry.height())};
        xcb_configure_window(c, window_,
                             XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                                 XCB_CONFIG_WINDOW_HEIGHT,
                             values);
        changed = true;
    }
    if (shown != mapped_) {
        mapped_ = shown;
        if (shown) {
            xcb_map_window(c, window_);
        } else {
            xcb_unmap_window(c, window_);
            covered_ = false;
        }
        changed = true;
    }
    if (changed)
        server_->d->flushSoon();
    return mapped_;
}

void XRenderLabels::Window::draw(const Masks& masks, const QRect& area, QRgb background, QRgb text,
                                 std::span<const Piece> pieces) {
    const QRect clip = area & QRect(QPoint(), geometry_.size());
    if (!window_ || !mapped_ || covered_ || clip.isEmpty())
        return;
    ++draws_;
    xcb_connection_t* c = server_->d->c;
    // Every request below stays inside the area by its own rectangle: the picture needs no
    // clip of its own.
    const xcb_rectangle_t whole = rectangle(clip);
    const xcb_render_color_t bg = renderColor(background);
    xcb_render_fill_rectangles(c, XCB_RENDER_PICT_OP_SRC, picture_, bg, 1, &whole);
    const uint32_t fill = server_->solidFill(text);
    QRect drawn; // what the characters drawn so far may have inked
    for (const Piece& piece : pieces) {
        const QRect box(piece.at, piece.size);
        const QRect part = box & clip;
        const auto mask = masks.masks_.constFind(piece.key);
        if (part.isEmpty() || mask == masks.masks_.cend())
            continue;
        // A later character's box covers what an earlier one left there, as in a strip; a box
        // that no earlier one reaches finds the background just filled.
        if (part.intersects(drawn)) {
            const xcb_rectangle_t under = rectangle(part);
            xcb_render_fill_rectangles(c, XCB_RENDER_PICT_OP_SRC, picture_, bg, 1, &under);
        }
        drawn |= part;
        xcb_render_composite(c, XCB_RENDER_PICT_OP_OVER, fill, mask->picture, picture_, 0, 0,
                             int16_t(part.x() - box.x()), int16_t(part.y() - box.y()),
                             int16_t(part.x()), int16_t(part.y()), uint16_t(part.width()),
                             uint16_t(part.height()));
    }
    server_->d->flushSoon();
}
