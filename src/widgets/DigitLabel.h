// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// DigitLabel: a label that sizes itself to its text and paints its background in the form's
// colour. Writing the text or colour it already has does nothing, and a new text repaints only
// the characters that changed, so a tick costs the few cells whose digits moved.
// Its characters come from the GlyphCache of its font. Where the program installed
// LabelSurfaces (the X server with RENDER), the label has a window of the display server's
// own over it, and the server, which holds its characters, draws them there: a new text sends
// the server the changed characters, and Qt paints nothing of the label.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRgb>
#include <QString>
#include <QVarLengthArray>
#include <QWidget>

#include <array>
#include <memory>

class GlyphCache;
class LabelSurface;

class DigitLabel : public QWidget {
    Q_OBJECT
public:
    DigitLabel(const QString& caption, const QFont& font, const QColor& color, QWidget* parent);
    ~DigitLabel() override;

    const QString& caption() const { return caption_; }
    void setCaption(const QString& caption);

    QColor fontColor() const { return color_; }
    void setFontColor(const QColor& color);

    // What of its cell a label paints in the form's colour: all of it; nothing, its text lying
    // over whatever lies beneath it; or only the box of its characters' ink (the label is cut
    // to it), so that a small label over a large one hides no more of it than its own text
    // needs.
    enum class Background { Cell, None, Ink };
    void setBackground(Background background);
    Background background() const { return background_; }
    // A transparent label paints only its text (Background::None). Drawn by the server, a
    // label shows only the box of its characters' ink over the form's colour, unless it paints
    // its whole cell: what lies beneath must have no ink there.
    void setTransparent(bool transparent);

    // Whether the display server draws the label rather than Qt, while it is shown.
    bool drawnByServer() const;
    // How many times the server was sent the label's characters to draw.
    int serverDraws() const;

    QSize sizeHint() const override;
    // Where the baseline of its text is, from its top.
    int baseline() const;
    // Where the label's characters put ink; the whole label for a text Qt draws as a whole.
    QRect inkBounds() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Cell {
        QChar ch;
        int x64; // left edge of the character, in 1/64 pixel, as Qt's text layout places it
    };
    using Cells = QVarLengthArray<Cell, 4>;

    // Where each character goes; false for a text that needs shaping (marks, surrogates),
    // which is then drawn by Qt as a whole.
    bool layOut(const QString& caption, Cells& cells, int& width64) const;
    QRect inkRect(const Cell& cell) const;
    // Writes the part of the character that lies in `strip` into `buffer`, which holds the
    // strip.
    void composeCell(const Cell& cell, const QRect& strip, QImage& buffer) const;
    void refreshColorTable(QRgb background);
    void fitToText();
    // Whether the label lets what lies beneath show between its characters' pixels.
    bool seeThrough() const;
    // `part` of the label less the widgets over it, when that is a rectangle; else empty.
    QRect uncovered(const QRect& part) const;
    // Shows the server's window over the part of the label it draws, where it is, or hides it.
    void placeSurface();
    // Whether the server's window shows the label now.
    bool onSurface() const { return surfaceShown_; }
    // Has the server draw `area` (the label's coordinates) of the label.
    void drawOnSurface(const QRect& area);
    void fitMask();

    QString caption_;
    QColor color_;
    QColor formColor_;         // the background, from the palette; kept when that changes
    bool transparent_ = false; // paints its characters over what lies beneath
    Background background_ = Background::Cell;
    std::shared_ptr<GlyphCache> glyphs_;
    Cells cells_;
    int width64_ = 0;
    bool cached_ = true; // drawn from the coded characters; otherwise by Qt's text drawing

    // Coverage 0..255 to the pixel to show: the text colour over the background, or, for a
    // transparent label, the premultiplied text colour. Rebuilt when either colour changes.
    std::array<QRgb, 256> colorTable_{};
    QRgb tableText_ = 0;
    QRgb tableBackground_ = 0;
    bool tableValid_ = false;

    std::unique_ptr<LabelSurface> surface_;
    QRect surfaceArea_; // the part of the label the server's window shows
    bool surfaceShown_ = false;
};
