// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The browser view as the window holds it, in Qt Core terms alone. Its server, and Qt Network
// with it, live in a module of their own that the program loads only when the operator turns
// the view on (`vozurezuv-lan.so`, see clock/NetViewModule.h): a clock that never serves a
// browser neither loads nor maps them.

#include "lan/ViewSnapshot.h"

#include <QByteArray>
#include <QString>

#include <optional>

class NetViewService {
public:
    virtual ~NetViewService() = default;

    // Listens on all addresses at `port`, 0 for any free one. Nothing when it listens;
    // otherwise the German message for the operator, naming the port.
    virtual std::optional<QString> start(quint16 port) = 0;
    // The port it listens on (the one chosen for 0), 0 before a start.
    virtual quint16 port() const = 0;
    // The address a browser elsewhere in the venue types: "http://<address>:<port>/".
    virtual QString url() const = 0;
    // Hands the state to the server's thread; cheap, never waits for a client.
    virtual void publish(const ViewSnapshot& snapshot) = 0;

    // A QR code (error correction M): its modules row by row, a byte each, 1 for dark.
    struct QrCode {
        int width = 0; // modules a side; 0 when the text does not fit a QR code
        QByteArray modules;
    };
    // url() as a QR code, for a phone's camera. The encoder lives in the module too: a clock
    // that never serves a browser does not load it.
    virtual QrCode qrCode() const = 0;
};

// The module's one entry point: a new view, not yet started, owned by the caller; null when
// `programVersion` is not the version the module was built with (a package upgraded while the
// clock ran, whose new module the old program must not use).
extern "C" {
using NetViewOpen = NetViewService*(const char* programVersion);
}
inline constexpr char NetViewOpenSymbol[] = "vozurezuv_open_net_view";
