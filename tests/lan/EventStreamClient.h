// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A client of the view's /events on 127.0.0.1, on blocking sockets: it reads the response head,
// then hands out the events' JSON one by one. Every wait is bounded.

#include <QByteArray>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>

#include <algorithm>

class EventStreamClient {
public:
    explicit EventStreamClient(quint16 port) {
        socket_.connectToHost(QHostAddress::LocalHost, port);
        socket_.waitForConnected(5'000);
        socket_.write("GET /events HTTP/1.1\r\nHost: t\r\n\r\n");
    }

    // The next event's JSON, or an empty object after `ms` or once the server has closed.
    QJsonObject next(int ms = 5'000) {
        QElapsedTimer t;
        t.start();
        for (;;) {
            if (headSeen_) {
                const qsizetype end = in_.indexOf("\n\n");
                if (end >= 0) {
                    const QByteArray block = in_.left(end);
                    in_.remove(0, end + 2);
                    const qsizetype data = block.indexOf("data: ");
                    if (data >= 0)
                        return QJsonDocument::fromJson(block.mid(data + 6)).object();
                    continue; // "retry", or a comment
                }
            } else if (const qsizetype h = in_.indexOf("\r\n\r\n"); h >= 0) {
                head_ = in_.left(h + 4);
                in_.remove(0, h + 4);
                headSeen_ = true;
                continue;
            }
            if (t.elapsed() >= ms)
                return {};
            if (!socket_.waitForReadyRead(
                    static_cast<int>(std::clamp<qint64>(ms - t.elapsed(), 1, 50))) &&
                socket_.state() != QAbstractSocket::ConnectedState)
                return {};
            in_ += socket_.readAll();
        }
    }

    const QByteArray& head() const { return head_; }
    QTcpSocket& socket() { return socket_; }

private:
    QTcpSocket socket_;
    QByteArray in_;
    QByteArray head_;
    bool headSeen_ = false;
};
