// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// GlyphCache: the characters of one font as the labels draw them. The clock's digits are far
// too large for Qt's own glyph cache, which would draw them as outlines at every paint; here
// each character is rendered once by Qt's text drawing, cropped to its ink and kept as its
// coverage, run-length coded, and shared by every label of that font. A paint only expands the
// runs through a colour table.

#include <QByteArray>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QList>
#include <QRect>
#include <QRectF>
#include <QRgb>

#include <array>
#include <memory>
#include <unordered_map>

class GlyphCache {
public:
    // How a label's text is laid out and drawn, by Qt and therefore by the cache.
    static constexpr int TextFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine;

    // Coverage 0..255 to the pixel to show.
    using ColorTable = std::array<QRgb, 256>;

    struct Glyph {
        QRect ink;             // from the character's whole-pixel origin on the top line; empty
                               // for a character without ink (a blank)
        QByteArray code;       // the rows, run-length coded
        QList<qsizetype> rows; // where each row's code begins, and the end
    };

    explicit GlyphCache(const QFont& font);

    // Labels of one font share one cache for as long as any of them lives.
    static std::shared_ptr<GlyphCache> forFont(const QFont& font);

    // The characters of `family` are drawn in the face the font system picks for it, in the
    // cells of `twin`: its height and baseline, so that a face that looks like the family but
    // has other line metrics keeps the layout the family's metrics make. Takes effect for the
    // caches made afterwards.
    static void setMetricTwin(const QString& family, const QString& twin);

    // The height of a line, and where its baseline is, from the top.
    int height() const { return height_; }
    int baseline() const { return baseline_; }
    // How far the face's own baseline moves down to the cells' one.
    int shift() const;
    // The advance of `ch` in 1/64 pixel, as Qt's text layout takes it.
    int advance64(QChar ch);
    // `ch` drawn at the 1/64 pixel phase `phase64` of its origin: a character is kept per
    // phase at which the layout puts it, so that it comes out exactly as Qt would have drawn it.
    // The reference stays valid for as long as the cache lives.
    const Glyph& glyph(QChar ch, int phase64);
    // The key of `ch` at phase `phase64`: one per glyph of the cache.
    static quint32 key(QChar ch, int phase64) {
        return (quint32(ch.unicode()) << 6) | quint32(phase64 & 63);
    }
    // The glyph's ink as coverage (Format_Alpha8), one byte a pixel.
    static QImage coverage(const Glyph& glyph);
    // Writes the coverage of the ink's row `row` of `glyph`, its width in bytes, to `out`.
    static void coverageRow(const Glyph& glyph, qsizetype row, uchar* out);
    // What a display server holds of these characters, for whoever has it draw them; it goes
    // with the cache.
    std::shared_ptr<void>& serverCopy() { return serverCopy_; }

    // Writes columns [from, to) of the ink's row `row` of `glyph` through `table` to `out`.
    static void decodeRow(const Glyph& glyph, qsizetype row, int from, int to,
                          const ColorTable& table, QRgb* out);

private:
    Glyph render(QChar ch, int phase64);
    bool renderInto(const QRect& box, const QRectF& clip, QChar ch, bool mayRetry, Glyph& g) const;

    const QFont font_;
    int height_;
    int baseline_;
    QHash<char16_t, int> advances_;
    std::unordered_map<quint32, Glyph> glyphs_; // keeps its elements in place as it grows
    std::shared_ptr<void> serverCopy_;
};
