#include "controls/TLabel.h"

#include <QPainter>

TLabel::TLabel(const QString& caption, const QFont& font, const QColor& color, QWidget* parent)
    : QWidget(parent), caption_(caption), color_(color) {
    setFont(font);
    setAutoFillBackground(false);
    setAttribute(Qt::WA_OpaquePaintEvent);
    fitToText();
}

void TLabel::SetCaption(const QString& caption) {
    if (caption == caption_)
        return;
    const bool resize = caption.size() != caption_.size();
    caption_ = caption;
    if (resize)
        fitToText();
    update();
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
    update();
}

QSize TLabel::sizeHint() const {
    const QFontMetrics fm(font());
    return {fm.horizontalAdvance(caption_), fm.height()};
}

void TLabel::fitToText() {
    resize(sizeHint());
}

void TLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (!transparent_)
        p.fillRect(rect(), palette().color(QPalette::Window));
    p.setPen(color_);
    p.setFont(font());
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, caption_);
}
