// SPDX-License-Identifier: GPL-3.0-or-later
#include "lan/ViewServer.h"

#include "lan/HttpRequest.h"
#include "lan/ViewPage.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>

ViewServer::ViewServer(const ViewLimits& limits, Now now, ViewCounters& counters)
    : limits_(limits), now_(std::move(now)), counters_(counters), server_(new QTcpServer(this)),
      sweeper_(new QTimer(this)) {
    // Connections wait on the kernel's own queue while the server has no room; the cap is ours.
    server_->setMaxPendingConnections(64);
    // A burst of connections (a room of screens switched on at once) waits in the kernel's
    // queue rather than being retried by the clients a second later.
    server_->setListenBacklogSize(std::clamp(limits_.maxConnections, 64, 1024));
    connect(server_, &QTcpServer::newConnection, this, &ViewServer::accept);
    sweeper_->setInterval(static_cast<int>(qBound<qint64>(
        qint64(20), qMin(limits_.headTimeoutMs, limits_.heartbeatMs) / 4, qint64(500))));
    connect(sweeper_, &QTimer::timeout, this, &ViewServer::sweep);
    sinceBeat_.start();
}

ViewServer::~ViewServer() {
    for (Connection& c : connections_) {
        if (c.socket) {
            c.socket->disconnect(this);
            c.socket->abort();
            delete c.socket;
        }
    }
    counters_.open = 0;
    counters_.streams = 0;
}

std::optional<QString> ViewServer::listen(const QHostAddress& address, quint16 port, bool& inUse) {
    inUse = false;
    if (!server_->listen(address, port)) {
        inUse = server_->serverError() == QAbstractSocket::AddressInUseError;
        return server_->errorString();
    }
    sweeper_->start();
    return std::nullopt;
}

quint16 ViewServer::port() const {
    return server_->serverPort();
}

ViewServer::Connections::iterator ViewServer::find(QTcpSocket* socket) {
    for (auto it = connections_.begin(); it != connections_.end(); ++it) {
        if (it->socket == socket && !it->dead)
            return it;
    }
    return connections_.end();
}

void ViewServer::accept() {
    while (QTcpSocket* socket = server_->nextPendingConnection()) {
        ++counters_.accepted;
        if (counters_.open.load() >= limits_.maxConnections) {
            // Room for the newcomer is made from the oldest connection that waits for a request;
            // with every connection streaming, the newcomer is refused.
            auto idle = connections_.begin();
            while (idle != connections_.end() && (idle->dead || idle->streaming))
                ++idle;
            if (idle == connections_.end()) {
                ++counters_.refused;
                socket->write(errorResponse(503, false, false));
                socket->disconnectFromHost();
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                QTimer::singleShot(1000, socket, &QObject::deleteLater);
                continue;
            }
            ++counters_.evicted;
            close(idle);
        }
        socket->setParent(this);
        // What a client sends is taken from the kernel only as fast as it is read here.
        socket->setReadBufferSize(2 * MaxRequestHeadBytes);
        Connection c;
        c.socket = socket;
        c.since.start();
        connections_.push_back(std::move(c));
        ++counters_.open;
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            if (auto c = find(socket); c != connections_.end())
                read(c);
        });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            if (auto c = find(socket); c != connections_.end())
                close(c);
        });
        connect(socket, &QTcpSocket::errorOccurred, this, [this, socket] {
            if (auto c = find(socket); c != connections_.end())
                close(c);
        });
        if (socket->bytesAvailable() > 0)
            read(std::prev(connections_.end()));
    }
}

void ViewServer::read(Connections::iterator c) {
    if (c->dead)
        return;
    // Never more than the head may take: the rest stays in the socket until the head is read.
    const qint64 room = MaxRequestHeadBytes + 1 - c->in.size();
    if (room > 0)
        c->in += c->socket->read(room);
    if (c->streaming) {
        c->in.clear(); // a stream's client has nothing more to ask
        c->socket->readAll();
        return;
    }
    while (!c->dead && !c->streaming) {
        const RequestRead r = readRequestHead(c->in);
        switch (r.status) {
        case RequestRead::Status::Incomplete:
            if (c->socket->bytesAvailable() > 0 && c->in.size() <= MaxRequestHeadBytes) {
                c->in += c->socket->read(MaxRequestHeadBytes + 1 - c->in.size());
                continue;
            }
            return;
        case RequestRead::Status::Bad:
            close(c, errorResponse(400, false, false));
            return;
        case RequestRead::Status::TooLarge:
            close(c, errorResponse(431, false, false));
            return;
        case RequestRead::Status::Complete:
            c->in.remove(0, r.consumed);
            answer(c, r.request);
            if (!c->dead && !c->streaming && c->in.size() <= MaxRequestHeadBytes &&
                c->socket->bytesAvailable() > 0)
                c->in += c->socket->read(MaxRequestHeadBytes + 1 - c->in.size());
            break;
        }
    }
}

void ViewServer::answer(Connections::iterator c, const HttpRequest& request) {
    const ViewAnswer a = answerFor(request);
    const bool keep = request.keepAlive && a.resource != ViewResource::Events;
    if (a.status != 200) {
        if (keep) {
            send(c, errorResponse(a.status, a.head, true));
            c->since.start();
        } else {
            close(c, errorResponse(a.status, a.head, false));
        }
        return;
    }
    QByteArray body;
    QByteArray type;
    switch (a.resource) {
    case ViewResource::Page: {
        QByteArray head = responseHead(200, "text/html; charset=utf-8", viewPage().size(), keep);
        head.insert(head.size() - 2,
                    "Content-Security-Policy: " + viewPagePolicy().toByteArray() + "\r\n");
        send(c, a.head ? head : head + viewPage());
        break;
    }
    case ViewResource::Time:
        body = QByteArray::number(now_());
        send(c, responseHead(200, "text/plain; charset=utf-8", body.size(), keep) +
                    (a.head ? QByteArray() : body));
        break;
    case ViewResource::State:
        body = stateJson(snapshot_, now_());
        send(c, responseHead(200, "application/json; charset=utf-8", body.size(), keep) +
                    (a.head ? QByteArray() : body));
        break;
    case ViewResource::Events: {
        const QByteArray head = responseHead(200, "text/event-stream; charset=utf-8", -1, false);
        if (a.head) {
            close(c, head);
            return;
        }
        // The stream's data waits in a small kernel buffer, so a client that does not read is
        // seen by the bytes left here.
        c->socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption,
                                   limits_.sendBufferBytes);
        c->socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        c->streaming = true;
        ++counters_.streams;
        send(c, head + "retry: 1000\n\n" + event());
        return;
    }
    case ViewResource::None:
        break;
    }
    if (!keep)
        close(c);
    else
        c->since.start();
}

QByteArray ViewServer::event() const {
    return "data: " + stateJson(snapshot_, now_()) + "\n\n";
}

void ViewServer::send(Connections::iterator c, const QByteArray& bytes) {
    c->socket->write(bytes);
    // Into the kernel at once, not at the next turn of the loop: the change reaches the page
    // the sooner, and an answer is out before a client's half-close ends the socket.
    c->socket->flush();
    // A client that does not take what it is sent (a stream it does not read, or requests sent
    // in a row without reading the answers) is dropped before its backlog grows further.
    if (c->socket->bytesToWrite() > limits_.maxUnsentBytes) {
        ++counters_.slowDropped;
        c->forced = true;
        close(c);
    }
}

void ViewServer::close(Connections::iterator c, const QByteArray& last) {
    if (c->dead)
        return;
    QTcpSocket* socket = c->socket;
    if (!last.isEmpty()) {
        socket->write(last);
        socket->flush();
    }
    c->dead = true;
    if (c->streaming)
        --counters_.streams;
    --counters_.open;
    socket->disconnect(this);
    // What was written still goes out; a client that does not take it is cut off after the
    // head's time.
    if (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() > 0 &&
        !c->forced) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QTimer::singleShot(limits_.headTimeoutMs, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        socket->disconnectFromHost();
    } else {
        if (socket->state() == QAbstractSocket::ConnectedState && !c->forced)
            socket->disconnectFromHost();
        socket->abort();
        socket->deleteLater();
    }
    c->socket = nullptr;
    // The entry goes once the call that closed it has returned: callers up the stack still
    // hold it.
    if (!reapQueued_) {
        reapQueued_ = true;
        QMetaObject::invokeMethod(this, &ViewServer::reap, Qt::QueuedConnection);
    }
}

void ViewServer::reap() {
    reapQueued_ = false;
    connections_.remove_if([](const Connection& c) { return c.dead; });
}

void ViewServer::sweep() {
    for (auto it = connections_.begin(); it != connections_.end();) {
        auto c = it++;
        if (c->dead || c->streaming || c->since.elapsed() < limits_.headTimeoutMs)
            continue;
        ++counters_.timedOut;
        // A half-sent head is told why; an idle kept-alive connection just ends.
        close(c, c->in.isEmpty() ? QByteArray() : errorResponse(408, false, false));
    }
    if (sinceBeat_.elapsed() >= limits_.heartbeatMs)
        pushAll();
}

void ViewServer::publish(const ViewSnapshot& snapshot) {
    const bool changed = viewChanged(snapshot_, snapshot);
    snapshot_ = snapshot;
    if (changed) {
        ++counters_.pushes;
        pushAll();
    }
}

void ViewServer::pushAll() {
    sinceBeat_.start();
    const QByteArray bytes = event();
    for (auto it = connections_.begin(); it != connections_.end();) {
        auto c = it++;
        if (c->streaming && !c->dead)
            send(c, bytes);
    }
}
