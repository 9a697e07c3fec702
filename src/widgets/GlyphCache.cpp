// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/GlyphCache.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QString>

#include <algorithm>
#include <cstring>
#include <tuple>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {
// A character's coverage, row by row, as runs: blank, full, and edge pixels with their own
// coverage. A 313 px digit is mostly blank or full; coded it takes a few KB instead of 30,
// and a paint fills runs rather than looking up every pixel.
struct GlyphCode {
    enum Kind : quint16 { Blank = 0, Full = 1, Edge = 2 };
    static constexpr int KindShift = 14;
    static constexpr int MaxRun = (1 << KindShift) - 1;

    // The code is put together in a std::vector, whose appends are inlined: QByteArray's cost
    // a call each, and a large character has thousands of runs.
    using Buffer = std::vector<char>;

    static void append(Buffer& code, Kind kind, int length, const uchar* edge = nullptr) {
        while (length > 0) {
            const int n = std::min(length, MaxRun);
            const quint16 head = quint16((kind << KindShift) | n);
            const auto* h = reinterpret_cast<const char*>(&head);
            code.insert(code.end(), h, h + sizeof head);
            if (kind == Edge) {
                const auto* e = reinterpret_cast<const char*>(edge);
                code.insert(code.end(), e, e + n);
                edge += n;
            }
            length -= n;
        }
    }

    // Where the run of bytes `a` that begins at `x` ends, eight bytes at a time.
    static int runEnd(const uchar* row, int x, int width, uchar a) {
        const quint64 word = 0x0101010101010101ull * a;
        while (x + 8 <= width) {
            quint64 v;
            std::memcpy(&v, row + x, sizeof v);
            if (v != word)
                break;
            x += 8;
        }
        while (x < width && row[x] == a)
            ++x;
        return x;
    }

    static void encodeRow(const uchar* row, int width, Buffer& code) {
        int x = 0;
        while (x < width) {
            const uchar a = row[x];
            int end = x + 1;
            if (a == 0 || a == 255) {
                end = runEnd(row, end, width, a);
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

    // Writes the coverage of a coded row of `width` pixels.
    static void decodeCoverage(const char* code, const char* end, int width, uchar* out) {
        int x = 0;
        while (code < end && x < width) {
            quint16 head;
            std::memcpy(&head, code, sizeof head);
            code += sizeof head;
            const int kind = head >> KindShift;
            const int n = std::min(int(head & MaxRun), width - x);
            if (kind == Edge) {
                std::memcpy(out + x, code, n);
                code += head & MaxRun;
            } else {
                std::memset(out + x, kind == Full ? 255 : 0, n);
            }
            x += n;
        }
        if (x < width)
            std::memset(out + x, 0, width - x);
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
// The first pixel of `row` from `x` on that is not zero, or `width`; two at a time.
int firstInked(const QRgb* row, int x, int width) {
    while (x + 2 <= width) {
        quint64 v;
        std::memcpy(&v, row + x, sizeof v);
        if (v != 0)
            break;
        x += 2;
    }
    while (x < width && row[x] == 0)
        ++x;
    return x;
}

// The alpha bytes of a row of premultiplied pixels; sixteen at a time where the processor has
// SSE2 (every x86-64 one), which the compiler does not do by itself at -O2.
void alphaOf(const QRgb* __restrict in, int width, uchar* __restrict out) {
    int x = 0;
#if defined(__SSE2__)
    for (; x + 16 <= width; x += 16) {
        const auto* p = reinterpret_cast<const __m128i*>(in + x);
        const __m128i a0 = _mm_srli_epi32(_mm_loadu_si128(p), 24);
        const __m128i a1 = _mm_srli_epi32(_mm_loadu_si128(p + 1), 24);
        const __m128i a2 = _mm_srli_epi32(_mm_loadu_si128(p + 2), 24);
        const __m128i a3 = _mm_srli_epi32(_mm_loadu_si128(p + 3), 24);
        const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(a0, a1), _mm_packs_epi32(a2, a3));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), bytes);
    }
#endif
    for (; x < width; ++x)
        out[x] = uchar(in[x] >> 24);
}

QHash<QString, QString>& metricTwins() {
    static QHash<QString, QString> twins;
    return twins;
}

// The height and ascent of a line in `font`, by Qt's font metrics.
std::pair<int, int> lineMetrics(const QFont& font) {
    const QFontMetrics metrics(font);
    return {metrics.height(), metrics.ascent()};
}

// The height and ascent Qt's font metrics give `cells`, a font in a metric twin's family.
// Every face and size the font system opens runs all of fontconfig's rules and a match against
// every font, some 1.7 million instructions, and the twin lends only these two numbers to each
// size of the face it stands for: the clock's panel alone asked for it at four sizes. So each
// face of a twin is opened once, at the first size asked for, and the other sizes are that face
// scaled: Qt works the metrics out from the face's tables at the new size, as for the face
// opened there. That holds while fontconfig would choose the same file and settings at every
// size, as it does for an outline face that no rule treats by its size. The key leaves out the
// size and nothing else; a hinting preference does not move the whole-pixel metrics.
std::pair<int, int> twinLineMetrics(const QFont& cells) {
    if (cells.pixelSize() > 0) {
        static QHash<QString, QRawFont> faces;
        QFont anySize = cells;
        anySize.setPixelSize(1);
        const QString key = anySize.key();
        auto it = faces.find(key);
        if (it == faces.end())
            it = faces.insert(key, QRawFont::fromFont(cells));
        QRawFont sized = *it;
        if (sized.isValid() && sized.pixelSize() != cells.pixelSize())
            sized.setPixelSize(cells.pixelSize());
        if (sized.isValid()) {
            const int ascent = qRound(sized.ascent());
            return {ascent + qRound(sized.descent()), ascent};
        }
    }
    return lineMetrics(cells);
}
} // namespace

void GlyphCache::setMetricTwin(const QString& family, const QString& twin) {
    metricTwins().insert(family, twin);
}

int GlyphCache::shift() const {
    return baseline_ - QFontMetrics(font_).ascent();
}

GlyphCache::GlyphCache(const QFont& font) : font_(font) {
    if (const auto twin = metricTwins().constFind(font.family()); twin != metricTwins().cend()) {
        QFont cells = font;
        cells.setFamily(*twin);
        std::tie(height_, baseline_) = twinLineMetrics(cells);
    } else {
        std::tie(height_, baseline_) = lineMetrics(font);
    }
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
    auto it = glyphs_.find(k);
    if (it == glyphs_.end())
        it = glyphs_.emplace(k, render(ch, phase64)).first;
    return it->second;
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
    for (int y = 0; y < glyph.ink.height(); ++y)
        coverageRow(glyph, y, image.scanLine(y));
    return image;
}

void GlyphCache::coverageRow(const Glyph& glyph, qsizetype row, uchar* out) {
    GlyphCode::decodeCoverage(glyph.code.constData() + glyph.rows[row],
                              glyph.code.constData() + glyph.rows[row + 1], glyph.ink.width(), out);
}

GlyphCache::Glyph GlyphCache::render(QChar ch, int phase64) {
    // Qt draws the character clipped to its cell's rows, from its origin rightwards; the
    // clip is the same in cell coordinates whatever canvas it is drawn on, and a canvas
    // moved by whole pixels gets the same coverage. The canvas is the ink the font reports,
    // with a margin; should the ink touch its border or be missing, once more on the cell and
    // that ink with room on every side.
    const QFontMetrics fm(font_);
    const int width = (advance64(ch) + 63) / 64;
    const QRect reported = fm.boundingRect(ch).translated(0, baseline_);
    const QRect cell = (QRect(0, 0, width + 1, height_) | reported).adjusted(-2, -2, 2, 2);
    const QRect wide = cell.adjusted(-height_, -height_, height_, height_);
    const QRectF clip(phase64 / 64.0, shift(), wide.right() + 1 - phase64 / 64.0, height_);
    Glyph g;
    if (reported.isEmpty() || !renderInto(reported.adjusted(-3, -3, 3, 3), clip, ch, true, g))
        renderInto(wide, clip, ch, false, g);
    return g;
}

// Draws the character onto a canvas that covers `box` of its cell's coordinates, clipped to
// `clip` there, and crops the ink; false, if `mayRetry`, when the ink reaches the canvas
// border and may have been cut off, or there is none.
bool GlyphCache::renderInto(const QRect& box, const QRectF& clip, QChar ch, bool mayRetry,
                            Glyph& g) const {
    // Qt's raster engine hands the filling of large paths into an 8-bit alpha image to its
    // thread pool, whose wake-ups cost more than the work; into a 32-bit image it fills them
    // on the thread that paints. The coverage is that image's alpha; drawn in black, a pixel
    // is zero where there is no ink.
    QImage drawn(box.size(), QImage::Format_ARGB32_Premultiplied);
    if (drawn.isNull())
        return !mayRetry;
    drawn.fill(Qt::transparent);
    {
        QPainter p(&drawn);
        p.setFont(font_);
        p.setPen(QColor(0, 0, 0));
        p.drawText(clip.translated(-box.topLeft()), TextFlags, QString(ch));
    }
    const int w = drawn.width();
    const int h = drawn.height();
    const auto line = [&drawn](int y) {
        return reinterpret_cast<const QRgb*>(drawn.constScanLine(y));
    };
    int left = w, right = -1, top = h, bottom = -1;
    for (int y = 0; y < h; ++y) {
        const QRgb* row = line(y);
        const int first = firstInked(row, 0, w);
        if (first == w)
            continue;
        int last = w - 1;
        while (row[last] == 0)
            --last;
        left = std::min(left, first);
        right = std::max(right, last);
        top = std::min(top, y);
        bottom = y;
    }
    g = {};
    if (right < 0)
        return !mayRetry;
    if (mayRetry && (left == 0 || top == 0 || right == w - 1 || bottom == h - 1))
        return false;
    const QRect ink(QPoint(left, top), QPoint(right, bottom));
    g.ink = ink.translated(box.topLeft());
    g.rows.reserve(ink.height() + 1);
    std::vector<uchar> alpha(ink.width());
    GlyphCode::Buffer code;
    for (int y = ink.top(); y <= ink.bottom(); ++y) {
        g.rows.append(qsizetype(code.size()));
        alphaOf(line(y) + ink.left(), ink.width(), alpha.data());
        GlyphCode::encodeRow(alpha.data(), ink.width(), code);
    }
    g.rows.append(qsizetype(code.size()));
    g.code = QByteArray(code.data(), qsizetype(code.size()));
    return true;
}
