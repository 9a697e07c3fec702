#include "controls/TLabel.h"

#include <QEvent>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QHash>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cstring>

namespace {
constexpr int TextFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine;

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

// A character's coverage, row by row, as runs: blank, full, and edge pixels with their own
// coverage. A 313 px digit is mostly blank or full; coded it takes a few KB instead of 30,
// and a paint fills runs rather than looking up every pixel.
struct GlyphCode {
    enum Kind : quint16 { Blank = 0, Full = 1, Edge = 2 };
    static constexpr int KindShift = 14;
    static constexpr int MaxRun = (1 << KindShift) - 1;

    static void append(QByteArray& code, Kind kind, int length, const uchar* edge = nullptr) {
        while (length > 0) {
            const int n = std::min(length, MaxRun);
            const quint16 head = quint16((kind << KindShift) | n);
            code.append(reinterpret_cast<const char*>(&head), sizeof head);
            if (kind == Edge) {
                code.append(reinterpret_cast<const char*>(edge), n);
                edge += n;
            }
            length -= n;
        }
    }

    static void encodeRow(const uchar* row, int width, QByteArray& code) {
        int x = 0;
        while (x < width) {
            const uchar a = row[x];
            int end = x + 1;
            if (a == 0 || a == 255) {
                while (end < width && row[end] == a)
                    ++end;
                if (end == width && a == 0)
                    return; // the rest of the row is blank
                append(code, a == 0 ? Blank : Full, end - x);
            } else {
                while (end < width && row[end] != 0 && row[end] != 255)
                    ++end;
                append(code, Edge, end - x, row + x);
            }
            x = end;
        }
    }

    // Writes columns [from, to) of a coded row through the colour table.
    static void decodeRow(const char* code, const char* end, int from, int to,
                          const std::array<QRgb, 256>& table, QRgb* out) {
        int x = 0;
        while (code < end && x < to) {
            quint16 head;
            std::memcpy(&head, code, sizeof head);
            code += sizeof head;
            const int kind = head >> KindShift;
            const int n = head & MaxRun;
            const int a = std::max(x, from);
            const int b = std::min(x + n, to);
            if (a < b) {
                if (kind == Edge) {
                    const auto* edge = reinterpret_cast<const uchar*>(code) + (a - x);
                    for (int i = 0; i < b - a; ++i)
                        out[a - from + i] = table[edge[i]];
                } else {
                    std::fill_n(out + (a - from), b - a, table[kind == Full ? 255 : 0]);
                }
            }
            if (kind == Edge)
                code += n;
            x += n;
        }
        if (x < to)
            std::fill_n(out + (std::max(x, from) - from), to - std::max(x, from), table[0]);
    }
};

// One font's characters, coded and cropped to their ink. A character is kept per 1/64 pixel
// phase at which the layout puts it, so that it comes out exactly as Qt would have drawn it.
class TLabel::GlyphSet {
public:
    struct Glyph {
        QRect ink;             // from the character's whole-pixel origin on the top line; empty
                               // for a character without ink (a blank)
        QByteArray code;       // the rows, coded by GlyphCode
        QList<qsizetype> rows; // where each row's code begins, and the end
    };

    explicit GlyphSet(const QFont& font) : font_(font), height_(QFontMetrics(font).height()) {}

    // Labels of one font share one set for as long as any of them lives.
    static std::shared_ptr<GlyphSet> forFont(const QFont& font) {
        static QHash<QString, std::weak_ptr<GlyphSet>> sets;
        const QString key = font.key();
        if (auto existing = sets.value(key).lock())
            return existing;
        sets.removeIf([](const auto& entry) { return entry.value().expired(); });
        auto made = std::make_shared<GlyphSet>(font);
        sets.insert(key, made);
        return made;
    }

    int height() const { return height_; }

    int advance64(QChar ch) {
        auto it = advances_.constFind(ch.unicode());
        if (it == advances_.cend())
            it = advances_.insert(ch.unicode(),
                                  qRound(QFontMetricsF(font_).horizontalAdvance(ch) * 64));
        return *it;
    }

    const Glyph& glyph(QChar ch, int phase64) {
        const quint32 key = (quint32(ch.unicode()) << 6) | quint32(phase64 & 63);
        auto it = glyphs_.constFind(key);
        if (it == glyphs_.cend())
            it = glyphs_.insert(key, render(ch, phase64));
        return *it;
    }

private:
    Glyph render(QChar ch, int phase64) {
        // The canvas is the character's cell and its ink as the font reports it, with a
        // margin; should the ink still touch the border, once more with room on every side.
        const QFontMetrics fm(font_);
        const int width = (advance64(ch) + 63) / 64;
        const QRect reported = fm.boundingRect(ch).translated(0, fm.ascent());
        const QRect tight = (QRect(0, 0, width + 1, height_) | reported).adjusted(-2, -2, 2, 2);
        Glyph g;
        if (!renderInto(tight, ch, phase64, true, g))
            renderInto(tight.adjusted(-height_, -height_, height_, height_), ch, phase64, false, g);
        return g;
    }

    // Draws the character onto a canvas that covers `box` of its cell's coordinates and crops
    // the ink; false, if `mayRetry`, when the ink reaches the canvas border and may have been
    // cut off.
    bool renderInto(const QRect& box, QChar ch, int phase64, bool mayRetry, Glyph& g) const {
        QImage canvas(box.size(), QImage::Format_Alpha8);
        canvas.fill(0);
        {
            QPainter p(&canvas);
            p.setFont(font_);
            p.setPen(QColor(0, 0, 0));
            p.drawText(QRectF(phase64 / 64.0 - box.x(), -box.y(), box.width(), height_), TextFlags,
                       QString(ch));
        }
        const auto inked = [](uchar a) { return a != 0; };
        int left = canvas.width(), right = -1, top = canvas.height(), bottom = -1;
        for (int y = 0; y < canvas.height(); ++y) {
            const uchar* line = canvas.constScanLine(y);
            const uchar* end = line + canvas.width();
            const uchar* first = std::find_if(line, end, inked);
            if (first == end)
                continue;
            const auto last = std::find_if(std::make_reverse_iterator(end),
                                           std::make_reverse_iterator(first), inked);
            left = std::min(left, int(first - line));
            right = std::max(right, int(last.base() - line) - 1);
            top = std::min(top, y);
            bottom = y;
        }
        g = {};
        if (right < 0)
            return true;
        if (mayRetry &&
            (left == 0 || top == 0 || right == canvas.width() - 1 || bottom == canvas.height() - 1))
            return false;
        const QRect ink(QPoint(left, top), QPoint(right, bottom));
        g.ink = ink.translated(box.topLeft());
        g.rows.reserve(ink.height() + 1);
        for (int y = ink.top(); y <= ink.bottom(); ++y) {
            g.rows.append(g.code.size());
            GlyphCode::encodeRow(canvas.constScanLine(y) + ink.left(), ink.width(), g.code);
        }
        g.rows.append(g.code.size());
        g.code.squeeze();
        return true;
    }

    const QFont font_;
    const int height_;
    QHash<char16_t, int> advances_;
    QHash<quint32, Glyph> glyphs_;
};

TLabel::TLabel(const QString& caption, const QFont& font, const QColor& color, QWidget* parent)
    : QWidget(parent), caption_(caption), color_(color) {
    setFont(font);
    setAutoFillBackground(false);
    setAttribute(Qt::WA_OpaquePaintEvent);
    glyphs_ = GlyphSet::forFont(this->font());
    cached_ = layOut(caption_, cells_, width64_);
    fitToText();
}

TLabel::~TLabel() = default;

bool TLabel::layOut(const QString& caption, Cells& cells, int& width64) const {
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

QRect TLabel::inkRect(const Cell& cell) const {
    return glyphs_->glyph(cell.ch, cell.x64 & 63).ink.translated(floor64(cell.x64), 0);
}

void TLabel::SetCaption(const QString& caption) {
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
    if (!dirty.isEmpty())
        update(dirty);
}

void TLabel::SetFontColor(const QColor& color) {
    if (color == color_)
        return;
    color_ = color;
    update();
}

void TLabel::SetTransparent(bool transparent) {
    transparent_ = transparent;
    setAttribute(Qt::WA_OpaquePaintEvent, !transparent);
    tableValid_ = false;
    update();
}

QSize TLabel::sizeHint() const {
    return {(width64_ + 32) / 64, glyphs_->height()};
}

void TLabel::fitToText() {
    resize(sizeHint());
}

void TLabel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        glyphs_ = GlyphSet::forFont(font());
        cached_ = layOut(caption_, cells_, width64_);
        fitToText();
        update();
    } else if (event->type() == QEvent::PaletteChange) {
        update();
    }
    QWidget::changeEvent(event);
}

void TLabel::refreshColorTable(QRgb background) {
    const QRgb text = color_.rgba();
    if (tableValid_ && text == tableText_ && background == tableBackground_)
        return;
    const int alpha = qAlpha(text);
    for (int coverage = 0; coverage < 256; ++coverage) {
        const int a = (coverage * alpha + 127) / 255;
        if (transparent_) {
            colorTable_[coverage] = qPremultiply(qRgba(qRed(text), qGreen(text), qBlue(text), a));
        } else {
            const auto mix = [a](int fg, int bg) { return (fg * a + bg * (255 - a) + 127) / 255; };
            colorTable_[coverage] =
                qRgb(mix(qRed(text), qRed(background)), mix(qGreen(text), qGreen(background)),
                     mix(qBlue(text), qBlue(background)));
        }
    }
    tableText_ = text;
    tableBackground_ = background;
    tableValid_ = true;
}

void TLabel::composeCell(const Cell& cell, const QRect& strip, QImage& buffer) const {
    const GlyphSet::Glyph& g = glyphs_->glyph(cell.ch, cell.x64 & 63);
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
        GlyphCode::decodeRow(g.code.constData() + g.rows[row], g.code.constData() + g.rows[row + 1],
                             from, from + part.width(), colorTable_, out);
    }
}

void TLabel::paintEvent(QPaintEvent* event) {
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
        p.drawText(rect(), TextFlags, caption_);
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
