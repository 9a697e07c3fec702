// SPDX-License-Identifier: GPL-3.0-or-later
#include "lan/NetView.h"

#include <QDateTime>
#include <QThread>

using namespace Qt::StringLiterals;

NetView::NetView(ViewLimits limits, ViewServer::Now now)
    : limits_(limits),
      now_(now ? std::move(now)
               : ViewServer::Now([] { return QDateTime::currentMSecsSinceEpoch(); })) {}

NetView::~NetView() {
    stop();
}

std::optional<QString> NetView::start(quint16 port, const QHostAddress& address) {
    if (server_)
        return std::nullopt;
    thread_ = std::make_unique<QThread>();
    thread_->setObjectName(u"Netzanzeige"_s);
    // Made here and moved before the thread runs: its sockets are made on its own thread.
    auto* server = new ViewServer(limits_, now_, counters_);
    server->publish(last_);
    server->moveToThread(thread_.get());
    thread_->start();
    std::optional<QString> failure;
    bool inUse = false;
    QMetaObject::invokeMethod(
        server, [&] { failure = server->listen(address, port, inUse); },
        Qt::BlockingQueuedConnection);
    if (failure) {
        QMetaObject::invokeMethod(
            server, [server] { delete server; }, Qt::BlockingQueuedConnection);
        server = nullptr;
    }
    if (!server) {
        thread_->quit();
        thread_->wait();
        thread_.reset();
        if (inUse)
            return u"Die Netzanzeige kann Port %1 nicht öffnen: der Port ist schon belegt."_s.arg(
                port);
        return u"Die Netzanzeige kann Port %1 nicht öffnen: %2"_s.arg(port).arg(
            failure.value_or(QString()));
    }
    server_ = server;
    QMetaObject::invokeMethod(
        server_, [this] { port_ = server_->port(); }, Qt::BlockingQueuedConnection);
    return std::nullopt;
}

void NetView::stop() {
    if (!server_)
        return;
    ViewServer* server = server_;
    server_ = nullptr;
    port_ = 0;
    QMetaObject::invokeMethod(
        server, [server] { delete server; }, Qt::BlockingQueuedConnection);
    thread_->quit();
    thread_->wait();
    thread_.reset();
}

void NetView::publish(const ViewSnapshot& snapshot) {
    last_ = snapshot;
    if (!server_)
        return;
    QMetaObject::invokeMethod(
        server_, [server = server_, snapshot] { server->publish(snapshot); }, Qt::QueuedConnection);
}
