// SPDX-License-Identifier: GPL-3.0-or-later
// The browser view's module, vozurezuv-lan.so: the server and Qt Network behind the window's
// NetViewService. It exports nothing but its entry point.

#include "lan/LanAddress.h"
#include "lan/NetView.h"
#include "lan/NetViewService.h"

#include <cstring>

namespace {

class ModuleNetView final : public NetViewService {
public:
    std::optional<QString> start(quint16 port) override { return view_.start(port); }
    quint16 port() const override { return view_.port(); }
    QString url() const override { return viewUrl(lanAddress(), view_.port()); }
    void publish(const ViewSnapshot& snapshot) override { view_.publish(snapshot); }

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
