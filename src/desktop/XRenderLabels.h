// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// XRenderLabels: the X server holds the characters of the display labels and draws them.
// Each character is uploaded once as a coverage mask (an 8-bit pixmap); each label has a
// window of its own inside its native parent's, which a draw fills with the background and
// over which the server puts the masks in the text's colour (a solid fill, one per colour),
// by RENDER requests that need no reply. Exposures and whether the window is covered come
// from the server's events; a covered window draws nothing.

#include <QHash>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRgb>
#include <QSize>
#include <QWindow>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

class XRenderLabels : public std::enable_shared_from_this<XRenderLabels> {
public:
    struct Private;

    // The program's X server when it has RENDER 0.10 or later and every screen's default
    // visual takes 8 bits a channel; null on other platforms or without the extension.
    static std::shared_ptr<XRenderLabels> open();
    ~XRenderLabels();
    XRenderLabels(const XRenderLabels&) = delete;
    XRenderLabels& operator=(const XRenderLabels&) = delete;

    // `text` over `background` at coverage 0..255 as RENDER blends it (OVER, 8 bits a
    // channel: the text in the mask, then the background in the rest, each rounded).
    static QRgb blend(QRgb text, QRgb background, int coverage);

    // Between the two, the draws' requests stay in the connection's buffer; the last release
    // sends them. Otherwise a draw sends them once the event loop has handled what is pending.
    void holdFlush();
    void releaseFlush();

    // The coverage of characters, held by the server until the set goes.
    class Masks {
    public:
        explicit Masks(std::shared_ptr<XRenderLabels> server);
        ~Masks();
        Masks(const Masks&) = delete;
        Masks& operator=(const Masks&) = delete;
        bool has(quint32 key) const { return masks_.contains(key); }
        // Uploads `coverage` (Format_Alpha8) as the mask `key`.
        void add(quint32 key, const QImage& coverage);

    private:
        friend class XRenderLabels;
        struct Mask {
            uint32_t pixmap;
            uint32_t picture;
        };
        std::shared_ptr<XRenderLabels> server_;
        QHash<quint32, Mask> masks_;
    };

    class Window {
    public:
        struct Piece {
            quint32 key;
            QPoint at;
            QSize size;
        };
        explicit Window(std::shared_ptr<XRenderLabels> server);
        ~Window();
        Window(const Window&) = delete;
        Window& operator=(const Window&) = delete;

        // Into `parent` (a native window of this connection) at `geometry`, mapped or not;
        // false when it could not be made there.
        bool place(WId parent, const QRect& geometry, bool shown);
        // See LabelSurface::draw.
        void draw(const Masks& masks, const QRect& area, QRgb background, QRgb text,
                  std::span<const Piece> pieces);
        bool covered() const { return covered_; }
        int draws() const { return draws_; }
        uint32_t id() const { return window_; }

        std::function<void(const QRect&)> exposed;

    private:
        friend class XRenderLabels;
        void create(WId parent);
        void destroy();

        std::shared_ptr<XRenderLabels> server_;
        uint32_t window_ = 0;
        uint32_t picture_ = 0;
        WId parent_ = 0;
        QRect geometry_;
        bool mapped_ = false;
        bool covered_ = false;
        QRect exposedArea_;
        int draws_ = 0;
    };

private:
    explicit XRenderLabels(std::unique_ptr<Private> d);
    uint32_t solidFill(QRgb color);

    std::unique_ptr<Private> d;
};
