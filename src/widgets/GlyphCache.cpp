// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/GlyphCache.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QString>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {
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
} // namespace

namespace {
QHash<QString, QString>& metricTwins() {
    static QHash<QString, QString> twins;
    return twins;
}
} // namespace

void GlyphCache::setMetricTwin(const QString& family, const QString& twin) {
    metricTwins().insert(family, twin);
}

int GlyphCache::shift() const {
    return baseline_ - QFontMetrics(font_).ascent();
}

GlyphCache::GlyphCache(const QFont& font) : font_(font) {
    QFont cells = font;
    if (const auto twin = metricTwins().constFind(font.family()); twin != metricTwins().cend())
        cells.setFamily(*twin);
    const QFontMetrics metrics(cells);
    height_ = metrics.height();
    baseline_ = metrics.ascent();
}

std::shared_ptr<GlyphCache> GlyphCache::forFont(const QFont& font) {
    static QHash<QString, std::weak_ptr<GlyphCache>> caches;
    const QString key = font.key();
    if (auto existing = caches.value(key).lock())
        return existing;
    caches.removeIf([](const auto& entry) { return entry.value().expired(); });
    auto made = std::make_shared<GlyphCache>(font);
    caches.insert(key, made);
    return made;
}

int GlyphCache::advance64(QChar ch) {
    auto it = advances_.constFind(ch.unicode());
    if (it == advances_.cend())
        it =
            advances_.insert(ch.unicode(), qRound(QFontMetricsF(font_).horizontalAdvance(ch) * 64));
    return *it;
}

const GlyphCache::Glyph& GlyphCache::glyph(QChar ch, int phase64) {
    const quint32 k = key(ch, phase64);
    auto it = glyphs_.constFind(k);
    if (it == glyphs_.cend())
        it = glyphs_.insert(k, render(ch, phase64));
    return *it;
}

void GlyphCache::decodeRow(const Glyph& glyph, qsizetype row, int from, int to,
                           const ColorTable& table, QRgb* out) {
    GlyphCode::decodeRow(glyph.code.constData() + glyph.rows[row],
                         glyph.code.constData() + glyph.rows[row + 1], from, to, table, out);
}

QImage GlyphCache::coverage(const Glyph& glyph) {
    QImage image(glyph.ink.size(), QImage::Format_Alpha8);
    if (image.isNull())
        return image;
    ColorTable identity;
    for (int a = 0; a < 256; ++a)
        identity[a] = QRgb(a);
    QList<QRgb> row(glyph.ink.width());
    for (int y = 0; y < glyph.ink.height(); ++y) {
        decodeRow(glyph, y, 0, glyph.ink.width(), identity, row.data());
        uchar* out = image.scanLine(y);
        for (int x = 0; x < glyph.ink.width(); ++x)
            out[x] = uchar(row[x]);
    }
    return image;
}

GlyphCache::Glyph GlyphCache::render(QChar ch, int phase64) {
    // The canvas is the character's cell and its ink as the font reports it, with a
    // margin; should the ink still touch the border, once more with room on every side.
    const QFontMetrics fm(font_);
    const int width = (advance64(ch) + 63) / 64;
    const QRect reported = fm.boundingRect(ch).translated(0, baseline_);
    const QRect tight = (QRect(0, 0, width + 1, height_) | reported).adjusted(-2, -2, 2, 2);
    Glyph g;
    if (!renderInto(tight, ch, phase64, true, g))
        renderInto(tight.adjusted(-height_, -height_, height_, height_), ch, phase64, false, g);
    return g;
}

// Draws the character onto a canvas that covers `box` of its cell's coordinates and crops
// the ink; false, if `mayRetry`, when the ink reaches the canvas border and may have been
// cut off.
bool GlyphCache::renderInto(const QRect& box, QChar ch, int phase64, bool mayRetry,
                            Glyph& g) const {
    // Qt's raster engine hands the filling of large paths into an 8-bit alpha image to its
    // thread pool, whose wake-ups cost more than the work; into a 32-bit image it fills them
    // on the thread that paints. The coverage is that image's alpha.
    QImage drawn(box.size(), QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    {
        QPainter p(&drawn);
        p.setFont(font_);
        p.setPen(QColor(0, 0, 0));
        p.drawText(QRectF(phase64 / 64.0 - box.x(), -box.y() + shift(), box.width(), height_),
                   TextFlags, QString(ch));
    }
    QImage canvas(box.size(), QImage::Format_Alpha8);
    for (int y = 0; y < canvas.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(drawn.constScanLine(y));
        uchar* out = canvas.scanLine(y);
        for (int x = 0; x < canvas.width(); ++x)
            out[x] = uchar(qAlpha(in[x]));
    }
    const auto inked = [](uchar a) { return a != 0; };
    int left = canvas.width(), right = -1, top = canvas.height(), bottom = -1;
    for (int y = 0; y < canvas.height(); ++y) {
        const uchar* line = canvas.constScanLine(y);
        const uchar* end = line + canvas.width();
        const uchar* first = std::find_if(line, end, inked);
        if (first == end)
            continue;
        const auto last =
            std::find_if(std::make_reverse_iterator(end), std::make_reverse_iterator(first), inked);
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
