#pragma once
// TLabel: a label that sizes itself to its text and paints its background in the form's
// colour. Writing the text or colour it already has does nothing, so a tick repaints only the
// labels whose text changed.

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

class TLabel : public QWidget {
    Q_OBJECT
public:
    TLabel(const QString& caption, const QFont& font, const QColor& color, QWidget* parent);

    const QString& Caption() const { return caption_; }
    void SetCaption(const QString& caption);

    QColor FontColor() const { return color_; }
    void SetFontColor(const QColor& color);

    // A transparent label paints only its text, over whatever lies beneath it.
    void SetTransparent(bool transparent);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void fitToText();

    QString caption_;
    QColor color_;
    bool transparent_ = false;
};
