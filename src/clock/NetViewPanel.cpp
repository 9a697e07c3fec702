// SPDX-License-Identifier: GPL-3.0-or-later
#include "clock/NetViewPanel.h"

#include <QLabel>
#include <QPixmap>

using namespace Qt::StringLiterals;

namespace {
constexpr int QuietModules = 4;
constexpr int ModulePixels = 4;
} // namespace

QImage qrCodeImage(const NetViewService::QrCode& code) {
    if (code.width <= 0 || code.modules.size() != qsizetype(code.width) * code.width)
        return {};
    const int size = code.width + 2 * QuietModules;
    QImage image(size, size, QImage::Format_Mono);
    image.setColor(0, qRgb(255, 255, 255));
    image.setColor(1, qRgb(0, 0, 0));
    image.fill(0);
    for (int y = 0; y < code.width; ++y) {
        for (int x = 0; x < code.width; ++x) {
            if (code.modules[qsizetype(y) * code.width + x])
                image.setPixel(x + QuietModules, y + QuietModules, 1);
        }
    }
    return image;
}

NetViewPanel::NetViewPanel(QWidget* parent)
    : QWidget(parent), caption_(new QLabel(u"Netzanzeige im Browser – Adresse:"_s, this)),
      address_(new QLabel(this)), code_(new QLabel(this)) {
    caption_->move(8, 8);
    caption_->adjustSize();
    QFont big = font();
    big.setPixelSize(24);
    big.setBold(true);
    address_->setFont(big);
    address_->move(8, 28);
    address_->setTextInteractionFlags(Qt::TextSelectableByMouse);
}

void NetViewPanel::setUrl(const QString& url, const NetViewService::QrCode& qr) {
    url_ = url;
    address_->setText(url);
    address_->adjustSize();
    const QImage code = qrCodeImage(qr);
    const QPixmap pixmap = QPixmap::fromImage(
        code.scaled(code.size() * ModulePixels, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    code_->setPixmap(pixmap);
    code_->resize(pixmap.size());
    const int width = parentWidget() ? parentWidget()->width() : 793;
    code_->move(width - pixmap.width() - 8, 4);
    resize(width, pixmap.height() + 8);
}
