// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The strip under the main window's display while the browser view is on: the address to type
// in a browser elsewhere in the venue, and the same as a QR code for a phone's camera.

#include <QImage>
#include <QWidget>

class QLabel;

class NetViewPanel : public QWidget {
    Q_OBJECT
public:
    explicit NetViewPanel(QWidget* parent);

    void setUrl(const QString& url);
    QString url() const { return url_; }

private:
    QString url_;
    QLabel* caption_;
    QLabel* address_;
    QLabel* code_;
};

// The QR code of `text` (error correction M), one pixel a module, with the quiet zone of four
// modules; a null image when the text does not fit a QR code.
QImage qrCodeImage(const QString& text);
