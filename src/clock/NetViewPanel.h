// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The strip under the main window's display while the browser view is on: the address to type
// in a browser elsewhere in the venue, and the same as a QR code for a phone's camera.

#include "lan/NetViewService.h"

#include <QImage>
#include <QWidget>

class QLabel;

class NetViewPanel : public QWidget {
    Q_OBJECT
public:
    explicit NetViewPanel(QWidget* parent);

    // The address and its QR code.
    void setUrl(const QString& url, const NetViewService::QrCode& code);
    QString url() const { return url_; }

private:
    QString url_;
    QLabel* caption_;
    QLabel* address_;
    QLabel* code_;
};

// The picture of a QR code, one pixel a module, with the quiet zone of four modules; a null image
// for a code of no modules.
QImage qrCodeImage(const NetViewService::QrCode& code);
