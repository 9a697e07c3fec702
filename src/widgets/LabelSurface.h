// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// LabelSurface: a window of the display server into which a DigitLabel has the server draw
// its characters, which the server holds. A tick then sends the server the few requests that
// draw the changed characters, none of which waits for a reply, and the program composes no
// pixels of its own. The program installs a LabelSurfaces for its display server where it has
// one (the X server with RENDER); without it labels paint with Qt into their window's
// backing store.

#include "widgets/GlyphCache.h"

#include <QPoint>
#include <QRect>
#include <QRgb>

#include <functional>
#include <memory>
#include <span>

class QWidget;

class LabelSurface {
public:
    // A character to draw: its glyph, its key in the glyph's cache, and where its ink's top
    // left corner lies in the surface.
    struct Piece {
        const GlyphCache::Glyph* glyph;
        quint32 key;
        QPoint at;
    };

    virtual ~LabelSurface();

    // Puts the surface into the native window of `nativeParent` at `geometry`, in that
    // window's coordinates, shown or not. False when it cannot be shown there.
    virtual bool place(QWidget* nativeParent, const QRect& geometry, bool shown) = 0;
    // Fills `area` of the surface with `background` and then, in order, each piece's
    // rectangle in `area` with the background and its ink in `text` over it, as
    // DigitLabel composes a strip. Does nothing while no part of the surface can be seen.
    virtual void draw(GlyphCache& glyphs, const QRect& area, QRgb background, QRgb text,
                      std::span<const Piece> pieces) = 0;
    // Whether the surface is entirely covered by other windows.
    virtual bool covered() const = 0;
    // How many times draw() sent requests to the server.
    virtual int draws() const = 0;

    // Called with the part of the surface whose pixels the server lost and that must be drawn
    // again (a window over it went away, it was mapped, or uncovered).
    std::function<void(const QRect&)> exposed;
};

class LabelSurfaces {
public:
    virtual ~LabelSurfaces();
    // A new surface, not yet placed.
    virtual std::unique_ptr<LabelSurface> create() = 0;

    // Coverage 0..255 of text colour `text` over `background` as the server blends it, so that
    // what Qt paints of a label (a grab, a label that cannot use a surface) is what the server
    // shows, pixel for pixel.
    virtual QRgb blend(QRgb text, QRgb background, int coverage) const = 0;

    // The surfaces of the program's display server, or null.
    static LabelSurfaces* installed();
    static void install(std::unique_ptr<LabelSurfaces> surfaces);

    // While one lives, what the labels' draws ask of the server is held in the program; when
    // the last one ends it goes to the server in one write. A tick's labels so cost one write
    // and no further pass of the event loop. Without surfaces it does nothing.
    class Batch {
    public:
        Batch();
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        LabelSurfaces* surfaces_;
    };

protected:
    virtual void hold() {}
    virtual void release() {}
};
