// SPDX-License-Identifier: GPL-3.0-or-later
// The browser view's module, vozurezuv-lan.so: the server and Qt Network behind the window's
// NetViewService. It exports nothing but its entry point.

#include "lan/LanAddress.h"
#include "lan/NetView.h"
#include "lan/NetViewService.h"

#include <cstring>
#include <memory>

#include <qrencode.h>

namespace {

NetViewService::QrCode qrCodeOf(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString(utf8.constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1), &QRcode_free);
    if (!code || code->width <= 0)
        return {};
    NetViewService::QrCode qr{code->width, QByteArray(qsizetype(code->width) * code->width, 0)};
    for (qsizetype i = 0; i < qr.modules.size(); ++i)
        qr.modules[i] = char(code->data[i] & 1); // bit 0 of each module's byte: dark
    return qr;
}

class ModuleNetView final : public NetViewService {
public:
    std::optional<QString> start(quint16 port) override { return view_.start(port); }
    quint16 port() const override { return view_.port(); }
    QString url() const override { return viewUrl(lanAddress(), view_.port()); }
    void publish(const ViewSnapshot& snapshot) override { view_.publish(snapshot); }
    QrCode qrCode() const override { return qrCodeOf(url()); }

private:
    NetView view_;
};

} // namespace

extern "C" __attribute__((visibility("default"))) NetViewService*
vozurezuv_open_net_view(const char* programVersion) {
    if (!programVersion || std::strcmp(programVersion, VOZUREZUV_VERSION) != 0)
        return nullptr;
    return new ModuleNetView;
}
