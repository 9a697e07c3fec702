// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/DigitLabel.h"

#include "widgets/GlyphCache.h"

#include <QEvent>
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

int floor64(int x64) {
    return x64 >= 0 ? x64 / 64 : -((-x64 + 63) / 64);
}
} // namespace

DigitLabel::DigitLabel(const QString& caption, const QFont& font, const QColor& color,
                       QWidget* parent)
    : QWidget(parent), caption_(caption), color_(color) {
    setFont(font);
    setAutoFillBackground(false);
    setAttribute(Qt::WA_OpaquePaintEvent);
    glyphs_ = GlyphCache::forFont(this->font());
    cached_ = layOut(caption_, cells_, width64_);
    fitToText();
}

DigitLabel::~DigitLabel() = default;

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
    return glyphs_->glyph(cell.ch, cell.x64 & 63).ink.translated(floor64(cell.x64), 0);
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
    if (!dirty.isEmpty())
        update(dirty);
}

void DigitLabel::setFontColor(const QColor& color) {
    if (color == color_)
        return;
    color_ = color;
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
        update();
    } else if (event->type() == QEvent::PaletteChange) {
        update();
    }
    QWidget::changeEvent(event);
}

void DigitLabel::refreshColorTable(QRgb background) {
    const QRgb text = color_.rgba();
    if (tableValid_ && text == tableText_ && background == tableBackground_)
        return;
    const int alpha = qAlpha(text);
    for (int coverage = 0; coverage < 256; ++coverage) {
        const int a = (coverage * alpha + 127) / 255;
        if (transparent_) {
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
    const QRect ink = g.ink.translated(floor64(cell.x64), 0);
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
    QPainter p(this);
    const QColor background = palette().color(QPalette::Window);
    const QRect area = event->rect() & rect();

    // On a scaled screen the coded characters would be stretched: let Qt draw the text at full
    // resolution.
    if (!cached_ || p.device()->devicePixelRatioF() != 1.0) {
        if (!transparent_)
            p.fillRect(area, background);
        p.setPen(color_);
        p.setFont(font());
        p.drawText(rect().translated(0, glyphs_->shift()), TextFlags, caption_);
        return;
    }

    // Background and characters are put together a strip at a time and copied in one go.
    refreshColorTable(background.rgb());
    QImage& buffer = paintBuffer(transparent_, area.width(), std::min(area.height(), StripLines));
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
