// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The network view as the clock's window sees it: started and stopped, and handed snapshots.
// While it is off there is no thread and no socket of it. While it is on, its server runs on a
// thread of its own with its own event loop; a snapshot crosses to it by a queued call, so
// nothing a client does can hold the window's thread: not a tick, not an alarm, not a command.

#include "lan/ViewServer.h"
#include "lan/ViewSnapshot.h"

#include <QHostAddress>
#include <QString>

#include <memory>
#include <optional>

class QThread;

class NetView {
public:
    // `now` gives the server's instant, read on the server's thread; by default the system's
    // real time (the pages count on it).
    explicit NetView(ViewLimits limits = {}, ViewServer::Now now = {});
    ~NetView();
    NetView(const NetView&) = delete;
    NetView& operator=(const NetView&) = delete;

    // Starts the server on all addresses (or the one given) at `port`, 0 for any free one.
    // Nothing when it listens; otherwise the German message for the operator, naming the port,
    // and the view stays off.
    std::optional<QString> start(quint16 port, const QHostAddress& address = QHostAddress::Any);
    void stop();
    bool isRunning() const { return server_ != nullptr; }
    // The port it listens on (the one chosen for 0), 0 while off.
    quint16 port() const { return port_; }

    // Hands the state over to the server's thread, where a page that must hear of it is told at
    // once. Cheap; does nothing while off.
    void publish(const ViewSnapshot& snapshot);

    const ViewCounters& counters() const { return counters_; }

private:
    ViewLimits limits_;
    ViewServer::Now now_;
    ViewCounters counters_;
    std::unique_ptr<QThread> thread_;
    ViewServer* server_ = nullptr; // lives on thread_
    quint16 port_ = 0;
    ViewSnapshot last_;
};
