// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/DigitLabel.h"

#include "widgets/GlyphCache.h"
#include "widgets/LabelSurface.h"

#include <QBackingStore>
#include <QEvent>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

namespace {
constexpr int TextFlags = GlyphCache::TextFlags;

// Qt's raster engine hands a fill or copy of 96 lines or more to its thread pool; for a digit
// the wake-ups of the pool's threads cost more than the copy. Strips below that stay on the
// thread that paints.
constexpr int StripLines = 64;

// Where a label puts its pixels together before they are copied: one opaque and one
// premultiplied buffer for all labels, since they paint one at a time on the one GUI thread.
// Each grows to the largest strip painted in its format and then stays.
QImage& paintBuffer(bool transparent, int width, int height) {
    static std::array<QImage, 2> buffers;
    QImage& buffer = buffers[transparent ? 1 : 0];
    if (buffer.width() < width || buffer.height() < height) {
        buffer = QImage(std::max(buffer.width(), width), std::max(buffer.height(), height),
                        transparent ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    }
    return buffer;
}

// The form's colour that a label paints its background in. The active group's, whatever the
// window's state: the form's palette holds one Window colour for every group, and a tick so
// need not ask which group is current (QWidget::palette() works it out from the window's
// activation and the style at every call).
QColor formColorOf(const QPalette& palette) {
    return palette.color(QPalette::Active, QPalette::Window);
}

int floor64(int x64) {
    return x64 >= 0 ? x64 / 64 : -((-x64 + 63) / 64);
}

// Where the ink of glyph `g` lies in the label, for a character whose left edge is at `x64`.
QRect inkAt(const GlyphCache::Glyph& g, int x64) {
    return g.ink.translated(floor64(x64), 0);
}
} // namespace

DigitLabel::DigitLabel(const QString& caption, const QFont& font, const QColor& color,
                       QWidget* parent)
    : QWidget(parent), caption_(caption), color_(color) {
    setFont(font);
    formColor_ = formColorOf(palette());
    setAutoFillBackground(false);
    setAttribute(Qt::WA_OpaquePaintEvent);
    glyphs_ = GlyphCache::forFont(this->font());
    cached_ = layOut(caption_, cells_, width64_);
    fitToText();
    if (LabelSurfaces* surfaces = LabelSurfaces::installed()) {
        surface_ = surfaces->create();
        surface_->exposed = [this](const QRect& area) {
            drawOnSurface(area.translated(surfaceArea_.topLeft()));
        };
    }
}

DigitLabel::~DigitLabel() = default;

bool DigitLabel::seeThrough() const {
    return transparent_ && !LabelSurfaces::installed();
}

QRect DigitLabel::uncovered(const QRect& part) const {
    QRegion free(part);
    if (const QWidget* parent = parentWidget()) {
        const QObjectList& siblings = parent->children();
        for (qsizetype i = siblings.indexOf(this) + 1; i < siblings.size(); ++i) {
            const auto* w = qobject_cast<const QWidget*>(siblings[i]);
            if (!w || w->isWindow() || w->isHidden())
                continue;
            // A label the server draws has its window over this one's, as Qt stacks them.
            const auto* label = qobject_cast<const DigitLabel*>(w);
            if (label && label->drawnByServer())
                continue;
            free -= w->geometry().translated(-pos());
        }
    }
    return free.rectCount() == 1 ? free.boundingRect() : QRect();
}

bool DigitLabel::drawnByServer() const {
    // Text that needs shaping, a see-through colour and a scaled screen are Qt's. Where no screen
    // is scaled (the application's ratio is the largest of them), the label's own ratio, which
    // Qt works out from its window's screen each time, need not be asked for: a tick asks this
    // of every label whose text changed.
    return surface_ && cached_ && color_.alpha() == 255 &&
           (qGuiApp->devicePixelRatio() == 1.0 || devicePixelRatioF() == 1.0);
}

int DigitLabel::serverDraws() const {
    return surface_ ? surface_->draws() : 0;
}

void DigitLabel::placeSurface() {
    if (!surface_)
        return;
    // Hidden, the window stays where it is, unmapped, until the label shows again.
    QWidget* nativeParent = nativeParentWidget();
    // Widgets over the label (the frame of a group box across its edge) stay over it: the
    // window takes the rest, when that is a rectangle; otherwise Qt paints the label.
    surfaceArea_ = uncovered(background_ != Background::Cell ? inkBounds() : rect());
    const bool shown = isVisible() && nativeParent && drawnByServer() && !surfaceArea_.isEmpty();
    const QRect geometry(nativeParent ? mapTo(nativeParent, surfaceArea_.topLeft()) : QPoint(),
                         surfaceArea_.size());
    const bool onServer = surface_->place(nativeParent, geometry, shown);
    if (surfaceShown_ && !onServer)
        update(); // Qt paints it again
    surfaceShown_ = onServer;
}

void DigitLabel::drawOnSurface(const QRect& area) {
    if (!surfaceShown_)
        return;
    QVarLengthArray<LabelSurface::Piece, 8> pieces;
    for (const Cell& cell : std::as_const(cells_)) {
        const int phase64 = cell.x64 & 63;
        const GlyphCache::Glyph& g = glyphs_->glyph(cell.ch, phase64);
        if (g.ink.isEmpty())
            continue;
        pieces.append({&g, GlyphCache::key(cell.ch, phase64),
                       inkAt(g, cell.x64).topLeft() - surfaceArea_.topLeft()});
    }
    surface_->draw(*glyphs_, area.translated(-surfaceArea_.topLeft()), formColor_.rgb(),
                   color_.rgb(), pieces);
}

void DigitLabel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    placeSurface(); // the server's exposure of the new window draws it
}

void DigitLabel::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    placeSurface();
}

void DigitLabel::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    placeSurface();
}

void DigitLabel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeSurface();
    drawOnSurface(rect());
}

bool DigitLabel::layOut(const QString& caption, Cells& cells, int& width64) const {
    cells.clear();
    int x64 = 0;
    bool simple = true;
    for (const QChar ch : caption) {
        simple = simple && !ch.isSurrogate() && !ch.isMark();
        cells.append({ch, x64});
        x64 += glyphs_->advance64(ch);
    }
    width64 = x64;
    return simple;
}

QRect DigitLabel::inkRect(const Cell& cell) const {
    return inkAt(glyphs_->glyph(cell.ch, cell.x64 & 63), cell.x64);
}

void DigitLabel::setCaption(const QString& caption) {
    if (caption == caption_)
        return;
    Cells cells;
    int width64 = 0;
    const bool cached = layOut(caption, cells, width64);
    const bool resize = width64 != width64_;

    // Only the ink of characters that changed, or moved, needs drawing again: old and new. A
    // label not shown yet paints all of itself when it is, and needs no character it had.
    QRect dirty;
    if (cached && cached_ && !resize && isVisible()) {
        for (qsizetype i = 0; i < std::max(cells.size(), cells_.size()); ++i) {
            const bool hadOld = i < cells_.size();
            const bool hasNew = i < cells.size();
            if (hadOld && hasNew && cells_[i].ch == cells[i].ch && cells_[i].x64 == cells[i].x64)
                continue;
            if (hadOld)
                dirty |= inkRect(cells_[i]);
            if (hasNew)
                dirty |= inkRect(cells[i]);
        }
    } else {
        dirty = rect();
    }

    caption_ = caption;
    cells_ = cells;
    width64_ = width64;
    cached_ = cached;
    if (resize) {
        fitToText();
        dirty = rect();
    }
    fitMask();
    // Hidden, the label places the server's window when it shows again.
    if (surface_ && isVisible() &&
        (background_ != Background::Cell || onSurface() != drawnByServer())) {
        placeSurface();
        dirty = rect();
    }
    if (onSurface())
        drawOnSurface(dirty);
    else if (!dirty.isEmpty())
        update(dirty);
}

void DigitLabel::setFontColor(const QColor& color) {
    if (color == color_)
        return;
    color_ = color;
    if (surface_ && isVisible() && onSurface() != drawnByServer())
        placeSurface();
    if (onSurface())
        drawOnSurface(rect());
    else
        update();
}

void DigitLabel::setTransparent(bool transparent) {
    setBackground(transparent ? Background::None : Background::Cell);
}

void DigitLabel::setBackground(Background background) {
    background_ = background;
    // A label of its ink only is opaque there: a mask cuts it to that box, and what lies
    // beneath shows, and repaints, only around it.
    transparent_ = background == Background::None;
    setAttribute(Qt::WA_OpaquePaintEvent, !transparent_);
    tableValid_ = false;
    fitMask();
    placeSurface();
    if (onSurface())
        drawOnSurface(rect());
    else
        update();
}

void DigitLabel::fitMask() {
    if (background_ != Background::Ink) {
        if (!mask().isEmpty())
            clearMask();
        return;
    }
    QRect ink = inkBounds();
    if (ink.isEmpty())
        ink = QRect(0, 0, 1, 1); // an empty mask would be none
    if (mask() != QRegion(ink))
        setMask(ink);
}

QSize DigitLabel::sizeHint() const {
    return {(width64_ + 32) / 64, glyphs_->height()};
}

int DigitLabel::baseline() const {
    return glyphs_->baseline();
}

QRect DigitLabel::inkBounds() const {
    if (!cached_)
        return rect();
    QRect ink;
    for (const Cell& cell : cells_)
        ink |= inkRect(cell);
    return ink & rect();
}

void DigitLabel::fitToText() {
    resize(sizeHint());
}

void DigitLabel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        glyphs_ = GlyphCache::forFont(font());
        cached_ = layOut(caption_, cells_, width64_);
        fitToText();
        fitMask();
        placeSurface();
        if (onSurface())
            drawOnSurface(rect());
        else
            update();
    } else if (event->type() == QEvent::PaletteChange) {
        formColor_ = formColorOf(palette());
        if (onSurface())
            drawOnSurface(rect());
        else
            update();
    }
    QWidget::changeEvent(event);
}

void DigitLabel::refreshColorTable(QRgb background) {
    const QRgb text = color_.rgba();
    if (tableValid_ && text == tableText_ && background == tableBackground_)
        return;
    const int alpha = qAlpha(text);
    // Where the display server draws labels, a label that Qt paints (a grab, or one the
    // server cannot draw) blends as the server does, so that both show the same pixels.
    const LabelSurfaces* server = LabelSurfaces::installed();
    for (int coverage = 0; coverage < 256; ++coverage) {
        if (server && alpha == 255) {
            colorTable_[coverage] = server->blend(text, background, coverage);
            continue;
        }
        const int a = (coverage * alpha + 127) / 255;
        if (seeThrough()) {
            colorTable_[coverage] = qPremultiply(qRgba(qRed(text), qGreen(text), qBlue(text), a));
        } else {
            // As Qt puts the premultiplied text colour over the background: a transparent label
            // over the form's colour comes out as an opaque one, to the last step.
            const QRgb ink = qPremultiply(qRgba(qRed(text), qGreen(text), qBlue(text), a));
            const auto byteMul = [](int x, int by) {
                const int t = x * by;
                return (t + (t >> 8) + 0x80) >> 8;
            };
            const auto mix = [&](int fg, int bg) { return fg + byteMul(bg, 255 - a); };
            colorTable_[coverage] =
                qRgb(mix(qRed(ink), qRed(background)), mix(qGreen(ink), qGreen(background)),
                     mix(qBlue(ink), qBlue(background)));
        }
    }
    tableText_ = text;
    tableBackground_ = background;
    tableValid_ = true;
}

void DigitLabel::composeCell(const Cell& cell, const QRect& strip, QImage& buffer) const {
    const GlyphCache::Glyph& g = glyphs_->glyph(cell.ch, cell.x64 & 63);
    const QRect ink = inkAt(g, cell.x64);
    const QRect part = ink & strip;
    if (part.isEmpty())
        return;
    uchar* bits = buffer.bits();
    const qsizetype stride = buffer.bytesPerLine();
    const int from = part.x() - ink.x();
    for (int y = part.top(); y <= part.bottom(); ++y) {
        const qsizetype row = y - ink.y();
        auto* out =
            reinterpret_cast<QRgb*>(bits + (y - strip.y()) * stride) + (part.x() - strip.x());
        GlyphCache::decodeRow(g, row, from, from + part.width(), colorTable_, out);
    }
}

void DigitLabel::paintEvent(QPaintEvent* event) {
    QRegion region = event->region() & rect();
    // Beneath the server's window Qt's pixels are never seen; a grab still paints them.
    if (onSurface() && backingStore() && redirected(nullptr) == backingStore()->paintDevice())
        region -= surfaceArea_;
    // Where the server draws labels, a transparent one shows the box of its ink, as there.
    if (transparent_ && !seeThrough())
        region &= inkBounds();
    if (region.isEmpty())
        return;
    QPainter p(this);
    if (region.rectCount() > 1)
        p.setClipRegion(region);
    const QColor background = formColor_;
    const QRect area = region.boundingRect();

    // On a scaled screen the coded characters would be stretched: let Qt draw the text at full
    // resolution.
    if (!cached_ || p.device()->devicePixelRatioF() != 1.0) {
        if (!seeThrough())
            p.fillRect(area, background);
        p.setPen(color_);
        p.setFont(font());
        p.drawText(rect().translated(0, glyphs_->shift()), TextFlags, caption_);
        return;
    }

    // Background and characters are put together a strip at a time and copied in one go.
    refreshColorTable(background.rgb());
    QImage& buffer = paintBuffer(seeThrough(), area.width(), std::min(area.height(), StripLines));
    for (int top = area.top(); top <= area.bottom(); top += StripLines) {
        const QRect strip(area.left(), top, area.width(),
                          std::min(StripLines, area.bottom() + 1 - top));
        uchar* bits = buffer.bits();
        for (int y = 0; y < strip.height(); ++y)
            std::fill_n(reinterpret_cast<QRgb*>(bits + y * buffer.bytesPerLine()), strip.width(),
                        colorTable_[0]);
        for (const Cell& cell : cells_)
            composeCell(cell, strip, buffer);
        p.drawImage(strip.topLeft(), buffer, QRect(QPoint(0, 0), strip.size()));
    }
}
