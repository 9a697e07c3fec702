// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The HTTP server of the browser view. It lives on the network view's own thread (NetView makes
// it there) and is only ever called on that thread; what it serves comes from the last snapshot
// it was given. Every client is bounded: the time and the bytes to send a request head, the
// number of connections, and the data an event stream may leave unsent.

#include "lan/HttpRequest.h"
#include "lan/ViewSnapshot.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>

#include <atomic>
#include <functional>
#include <list>
#include <optional>

class QTcpServer;
class QTcpSocket;
class QTimer;

struct ViewLimits {
    int maxConnections = 256;
    qint64 headTimeoutMs =
        10'000; // to send a request head, and a kept-alive connection's idle time
    qint64 maxUnsentBytes = 64 * 1024; // a client that leaves more unsent is dropped
    qint64 heartbeatMs = 2'000;        // the event stream's heartbeat
    int sendBufferBytes = 32 * 1024;   // the kernel's send buffer of an event stream
};

// Counts that tests and benchmarks read from any thread.
struct ViewCounters {
    std::atomic<int> open{0};           // connections now
    std::atomic<int> streams{0};        // of them, on /events
    std::atomic<qint64> accepted{0};    // ever
    std::atomic<qint64> refused{0};     // newcomers refused at the cap
    std::atomic<qint64> evicted{0};     // idle connections closed to make room
    std::atomic<qint64> timedOut{0};    // heads not sent in time
    std::atomic<qint64> slowDropped{0}; // clients that did not read what they were sent
    std::atomic<qint64> pushes{0};      // changes sent to the streams
};

class ViewServer : public QObject {
    Q_OBJECT
public:
    using Now = std::function<qint64()>;
    ViewServer(const ViewLimits& limits, Now now, ViewCounters& counters);
    ~ViewServer() override;

    // Listens; the error text of the system when it cannot, with `inUse` set for a taken port.
    std::optional<QString> listen(const QHostAddress& address, quint16 port, bool& inUse);
    quint16 port() const;

    // The clock's state now; pushed to every event stream at once when a page must hear of it.
    void publish(const ViewSnapshot& snapshot);

private:
    struct Connection {
        QTcpSocket* socket = nullptr;
        QByteArray in;
        QElapsedTimer since; // since the head began, or the last answer of a kept-alive one
        bool streaming = false;
        bool dead = false;   // closed; the entry goes at the next reap
        bool forced = false; // cut off without the rest of its data
    };
    using Connections = std::list<Connection>;

    void accept();
    void read(Connections::iterator c);
    void answer(Connections::iterator c, const HttpRequest& request);
    void send(Connections::iterator c, const QByteArray& bytes);
    void close(Connections::iterator c, const QByteArray& last = {});
    void sweep();
    void reap();
    void pushAll();
    QByteArray event() const;
    Connections::iterator find(QTcpSocket* socket);

    ViewLimits limits_;
    Now now_;
    ViewCounters& counters_;
    QTcpServer* server_;
    QTimer* sweeper_;
    Connections connections_; // oldest first
    ViewSnapshot snapshot_;
    QElapsedTimer sinceBeat_;
    bool reapQueued_ = false;
};
