// SPDX-License-Identifier: GPL-3.0-or-later
// The view's server on its own thread, spoken to over the loopback address as a browser would:
// each path and method, the limits (a head too large, a head trickled past its time, more
// connections than the cap, an event stream whose client does not read), broken clients, and
// the state arriving on /events at once on every change and as a heartbeat.
//
// The test thread is the clients' side and uses blocking sockets; the server answers from its
// own thread. Every wait is bounded.

#include "EventStreamClient.h"
#include "lan/HttpRequest.h"
#include "lan/NetView.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTest>

#include <algorithm>
#include <memory>
#include <vector>

#include <sys/socket.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int WaitMs = 5'000;

struct Reply {
    int status = 0;
    QByteArray head;
    QByteArray body;
    bool closed = false;
};

// Reads a response: the status line and fields, then the body by its length (or to the end).
Reply readReply(QTcpSocket& s, bool head = false, QByteArray* pending = nullptr) {
    Reply r;
    QByteArray in = pending ? *pending : QByteArray();
    QElapsedTimer t;
    t.start();
    qsizetype end = -1;
    while ((end = in.indexOf("\r\n\r\n")) < 0 && t.elapsed() < WaitMs) {
        if (!s.waitForReadyRead(100) && s.state() != QAbstractSocket::ConnectedState)
            break;
        in += s.readAll();
    }
    if (end < 0)
        return r;
    r.head = in.left(end + 4);
    in.remove(0, end + 4);
    r.status = r.head.mid(9, 3).toInt();
    qint64 length = -1;
    for (const QByteArray& line : r.head.split('\n')) {
        if (line.toLower().startsWith("content-length:"))
            length = line.mid(15).trimmed().toLongLong();
    }
    if (head)
        length = 0;
    while ((length < 0 || in.size() < length) && t.elapsed() < WaitMs) {
        if (!s.waitForReadyRead(100) && s.state() != QAbstractSocket::ConnectedState) {
            r.closed = true;
            break;
        }
        in += s.readAll();
    }
    r.body = length < 0 ? in : in.left(length);
    if (pending)
        *pending = length < 0 ? QByteArray() : in.mid(length);
    return r;
}

bool closedByServer(QTcpSocket& s, int ms = WaitMs) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        if (s.state() != QAbstractSocket::ConnectedState)
            return true;
        s.waitForReadyRead(50);
        s.readAll();
    }
    return s.state() != QAbstractSocket::ConnectedState;
}

ViewSnapshot counting(qint64 start) {
    ViewSnapshot s;
    s.running = true;
    s.phase = ViewPhase::Round;
    s.roundStart = start;
    s.roundEnd = start + 420'000;
    s.warning = start + 300'000;
    s.nextStart = start + 450'000;
    s.count = u"00:00:00"_s;
    return s;
}

} // namespace

class TestViewServer : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<NetView> view_;
    quint16 port_ = 0;

    void startView(ViewLimits limits = {}) {
        view_ = std::make_unique<NetView>(limits);
        const std::optional<QString> failure = view_->start(0, QHostAddress::LocalHost);
        QVERIFY2(!failure, qPrintable(failure.value_or(QString())));
        port_ = view_->port();
        QVERIFY(port_ != 0);
    }

    std::unique_ptr<QTcpSocket> connected() {
        auto s = std::make_unique<QTcpSocket>();
        s->connectToHost(QHostAddress::LocalHost, port_);
        if (!s->waitForConnected(WaitMs))
            return nullptr;
        return s;
    }

    Reply exchange(const QByteArray& request, bool head = false) {
        auto s = connected();
        if (!s)
            return {};
        s->write(request);
        return readReply(*s, head);
    }

    // Waits, bounded, until the server's own count satisfies `ok`.
    template <typename F> bool until(F ok, int ms = WaitMs) {
        QElapsedTimer t;
        t.start();
        while (!ok()) {
            if (t.elapsed() > ms)
                return false;
            QTest::qWait(10);
        }
        return true;
    }

private slots:
    void init() { startView(); }
    void cleanup() { view_.reset(); }

    void requests_data() {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QByteArray>("bodyHas");
        const QByteArray close = " HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n";
        QTest::newRow("GET /") << "GET /" + close << 200 << QByteArray("text/html")
                               << QByteArray("id=\"count\"");
        QTest::newRow("GET /time")
            << "GET /time" + close << 200 << QByteArray("text/plain") << QByteArray("17");
        QTest::newRow("GET /state") << "GET /state" + close << 200 << QByteArray("application/json")
                                    << QByteArray("\"phase\":\"round\"");
        QTest::newRow("HEAD /") << "HEAD /" + close << 200 << QByteArray("text/html")
                                << QByteArray();
        QTest::newRow("HEAD /events")
            << "HEAD /events" + close << 200 << QByteArray("text/event-stream") << QByteArray();
        QTest::newRow("GET /favicon.ico")
            << "GET /favicon.ico" + close << 404 << QByteArray("text/plain") << QByteArray("404");
        QTest::newRow("GET /etc/passwd")
            << "GET /etc/passwd" + close << 404 << QByteArray("text/plain") << QByteArray("404");
        QTest::newRow("POST /state")
            << QByteArray("POST /state HTTP/1.1\r\nContent-Length: 4\r\n\r\nstop") << 405
            << QByteArray("text/plain") << QByteArray("405");
        QTest::newRow("DELETE /") << "DELETE /" + close << 405 << QByteArray("text/plain")
                                  << QByteArray("405");
        QTest::newRow("OPTIONS *")
            << "OPTIONS *" + close << 400 << QByteArray("text/plain") << QByteArray("400");
        QTest::newRow("HTTP/0.9") << QByteArray("GET /\r\n\r\n") << 400 << QByteArray("text/plain")
                                  << QByteArray("400");
        QTest::newRow("binary noise")
            << QByteArray("\x16\x03\x01\x00\xa5\x01\x00\x00\xa1\x03\x03\r\n\r\n", 15) << 400
            << QByteArray("text/plain") << QByteArray();
        QTest::newRow("head of 8 KiB + 1")
            << "GET / HTTP/1.1\r\nX: " + QByteArray(MaxRequestHeadBytes - 19 - 3, 'x') + "\r\n\r\n"
            << 431 << QByteArray("text/plain") << QByteArray("431");
        QTest::newRow("a million header bytes") << "GET / HTTP/1.1\r\n" + QByteArray(1'000'000, 'y')
                                                << 431 << QByteArray("text/plain") << QByteArray();
    }
    void requests() {
        QFETCH(QByteArray, request);
        QFETCH(int, status);
        QFETCH(QByteArray, type);
        QFETCH(QByteArray, bodyHas);
        view_->publish(counting(1'700'000'000'000));
        const bool head = request.startsWith("HEAD");
        const Reply r = exchange(request, head);
        QCOMPARE(r.status, status);
        QVERIFY2(r.head.contains("Content-Type: " + type), r.head.constData());
        QVERIFY2(r.body.contains(bodyHas), r.body.left(200).constData());
        if (status == 405)
            QVERIFY(r.head.contains("Allow: GET, HEAD"));
        if (head)
            QVERIFY(r.body.isEmpty());
    }

    void thePageNeedsNothingFromElsewhere() {
        const Reply r = exchange("GET / HTTP/1.1\r\nConnection: close\r\n\r\n");
        QCOMPARE(r.status, 200);
        QVERIFY(r.head.contains("Content-Security-Policy: default-src 'none'"));
        for (const char* outside : {"http://", "https://", "//", "@import", "src=", "url("})
            QVERIFY2(!r.body.contains(outside) || QByteArray(outside) == "//", outside);
        QVERIFY(!r.body.contains("src=\"http"));
        QVERIFY(r.body.size() < 16 * 1024);
        for (const char* id : {"id=\"time\"", "id=\"count\"", "id=\"round\""})
            QVERIFY2(r.body.contains(id), id);
    }

    void keptAliveAnswersInTurn() {
        auto s = connected();
        QVERIFY(s);
        // Two requests at once (pipelined) and a third later: each answered, in order.
        s->write("GET /time HTTP/1.1\r\n\r\nGET /state HTTP/1.1\r\n\r\n");
        QByteArray pending;
        const Reply a = readReply(*s, false, &pending);
        QCOMPARE(a.status, 200);
        QVERIFY(a.head.contains("text/plain"));
        const Reply b = readReply(*s, false, &pending);
        QCOMPARE(b.status, 200);
        QVERIFY(b.head.contains("application/json"));
        s->write("GET /nothing HTTP/1.1\r\n\r\n");
        QCOMPARE(readReply(*s).status, 404);
        QVERIFY(s->state() == QAbstractSocket::ConnectedState);
    }

    void timeIsTheServersInstant() {
        view_.reset();
        // A server whose clock stands 3.5 s ahead: the page is told that clock, not ours.
        view_ = std::make_unique<NetView>(
            ViewLimits{}, [] { return QDateTime::currentMSecsSinceEpoch() + 3'500; });
        QVERIFY(!view_->start(0, QHostAddress::LocalHost));
        port_ = view_->port();
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        const Reply r = exchange("GET /time HTTP/1.1\r\nConnection: close\r\n\r\n");
        const qint64 after = QDateTime::currentMSecsSinceEpoch();
        const qint64 told = r.body.toLongLong();
        QVERIFY2(told >= before + 3'500 && told <= after + 3'500, r.body.constData());
    }

    void aHeadTrickledPastItsTimeIsDropped() {
        view_.reset();
        ViewLimits limits;
        limits.headTimeoutMs = 1'000; // the real limit is 10 s; the rule is the same
        startView(limits);
        auto s = connected();
        QVERIFY(s);
        const QByteArray request = "GET /state HTTP/1.1\r\nHost: t\r\nX-Slow: abcdefghijkl\r\n\r\n";
        QElapsedTimer t;
        t.start();
        // One byte every 40 ms: 2.2 s for the whole head, more than twice the limit.
        qsizetype sent = 0;
        while (sent < request.size() && s->state() == QAbstractSocket::ConnectedState &&
               t.elapsed() < 3'000) {
            s->write(request.mid(sent++, 1));
            s->waitForBytesWritten(100);
            QTest::qWait(40);
            s->waitForReadyRead(1);
        }
        QVERIFY(sent < request.size());
        QVERIFY(closedByServer(*s));
        QVERIFY2(t.elapsed() >= 1'000 && t.elapsed() < 2'500, QByteArray::number(t.elapsed()));
        QCOMPARE(view_->counters().timedOut.load(), 1);
        // The rest of the server was not held up meanwhile.
        QCOMPARE(exchange("GET /time HTTP/1.1\r\nConnection: close\r\n\r\n").status, 200);
    }

    void moreConnectionsThanTheCapLeaveTheServerAnswering() {
        std::vector<std::unique_ptr<QTcpSocket>> idle;
        for (int i = 0; i < 300; ++i) {
            auto s = connected();
            QVERIFY(s);
            idle.push_back(std::move(s));
        }
        QVERIFY(until([&] { return view_->counters().accepted.load() >= 300; }));
        QVERIFY(view_->counters().open.load() <= 256);
        QVERIFY(view_->counters().evicted.load() >= 44);
        // The newest are the ones kept: a request on the last one is answered.
        idle.back()->write("GET /time HTTP/1.1\r\n\r\n");
        QCOMPARE(readReply(*idle.back()).status, 200);
        QCOMPARE(exchange("GET /state HTTP/1.1\r\nConnection: close\r\n\r\n").status, 200);
        // The oldest were closed to make room.
        QVERIFY(closedByServer(*idle.front(), 1'000));
    }

    void withEveryConnectionStreamingANewcomerIsRefused() {
        view_.reset();
        ViewLimits limits;
        limits.maxConnections = 8;
        startView(limits);
        std::vector<std::unique_ptr<EventStreamClient>> streams;
        for (int i = 0; i < 8; ++i) {
            streams.push_back(std::make_unique<EventStreamClient>(port_));
            QVERIFY(!streams.back()->next().isEmpty());
        }
        const Reply r = exchange("GET /time HTTP/1.1\r\n\r\n");
        QCOMPARE(r.status, 503);
        QCOMPARE(view_->counters().refused.load(), 1);
        QCOMPARE(view_->counters().streams.load(), 8);
    }

    void aStreamThatIsNotReadIsDropped() {
        EventStreamClient reader(port_);
        QVERIFY(!reader.next().isEmpty());
        QTcpSocket stalled;
        stalled.setReadBufferSize(1);
        stalled.connectToHost(QHostAddress::LocalHost, port_);
        QVERIFY(stalled.waitForConnected(WaitMs));
        stalled.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
        stalled.write("GET /events HTTP/1.1\r\n\r\n");
        QVERIFY(stalled.waitForBytesWritten(WaitMs));
        QVERIFY(until([&] { return view_->counters().streams.load() == 2; }));
        // Changes of 1 KiB each, until the stalled client's backlog passes the bound.
        ViewSnapshot s = counting(1'700'000'000'000);
        s.text = QString(1024, u'x');
        int changes = 0;
        while (view_->counters().slowDropped.load() == 0 && changes < 2'000) {
            s.roundStart += 1'000;
            view_->publish(s);
            ++changes;
            // The reading client reads up to the newest change before more come, however slow
            // the machine: only the stalled one falls behind (20 changes are a third of what a
            // client may leave unsent).
            if (changes % 20 == 0) {
                QJsonObject seen;
                for (int i = 0; i < 100 && view_->counters().slowDropped.load() == 0 &&
                                seen.value(u"roundStart").toInteger() != s.roundStart;
                     ++i)
                    seen = reader.next();
            }
        }
        QVERIFY(until([&] { return view_->counters().slowDropped.load() == 1; }));
        QVERIFY(until([&] { return view_->counters().streams.load() == 1; }));
        // The reading client is still served, and is current.
        s.roundStart = 42'000;
        view_->publish(s);
        QJsonObject last;
        for (int i = 0; i < 4'000 && last.value(u"roundStart").toInteger() != 42'000; ++i)
            last = reader.next();
        QCOMPARE(last.value(u"roundStart").toInteger(), 42'000);
    }

    void requestsInARowThatAreNotReadAreDropped() {
        QTcpSocket flood;
        flood.setReadBufferSize(1);
        flood.connectToHost(QHostAddress::LocalHost, port_);
        QVERIFY(flood.waitForConnected(WaitMs));
        flood.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
        // The page again and again, its answers never read: 2,000 of 6 KiB each.
        QByteArray burst;
        for (int i = 0; i < 100; ++i)
            burst += "GET / HTTP/1.1\r\nHost: t\r\n\r\n";
        for (int i = 0; i < 20 && flood.state() == QAbstractSocket::ConnectedState &&
                        view_->counters().slowDropped.load() == 0;
             ++i) {
            flood.write(burst);
            flood.waitForBytesWritten(200);
        }
        QVERIFY(until([&] { return view_->counters().slowDropped.load() == 1; }));
        QCOMPARE(exchange("GET /time HTTP/1.1\r\nConnection: close\r\n\r\n").status, 200);
    }

    void brokenClientsLeaveTheServerAnswering() {
        // Reset right after half a head, half-closed after a whole one, noise, an empty connect.
        for (int i = 0; i < 50; ++i) {
            auto s = connected();
            QVERIFY(s);
            s->write("GET /sta");
            s->waitForBytesWritten(WaitMs);
            s->abort();
        }
        {
            auto s = connected();
            s->write("GET /time HTTP/1.1\r\n\r\n");
            s->waitForBytesWritten(WaitMs);
            ::shutdown(static_cast<int>(s->socketDescriptor()), SHUT_WR);
            QCOMPARE(readReply(*s).status, 200);
        }
        for (int i = 0; i < 20; ++i) {
            auto s = connected();
            QByteArray noise(4'096, '\0');
            for (qsizetype k = 0; k < noise.size(); ++k)
                noise[k] = static_cast<char>((k * 7919 + i * 31) & 0xff);
            s->write(noise);
            s->waitForBytesWritten(WaitMs);
            QVERIFY(closedByServer(*s));
        }
        QCOMPARE(exchange("GET /state HTTP/1.1\r\nConnection: close\r\n\r\n").status, 200);
        QVERIFY(until([&] { return view_->counters().open.load() == 0; }));
    }

    void everyChangeArrivesAtOnce() {
        ViewLimits limits;
        view_.reset();
        limits.heartbeatMs = 60'000; // no heartbeat in between: what arrives is the change
        startView(limits);
        EventStreamClient client(port_);
        const QJsonObject first = client.next();
        QCOMPARE(first.value(u"phase").toString(), u"stopped"_s);
        QVERIFY(client.head().contains("text/event-stream"));
        struct Change {
            const char* what;
            std::function<void(ViewSnapshot&)> apply;
            const char* field;
        };
        const std::vector<Change> changes = {
            {"Starten", [](ViewSnapshot& s) { s = counting(1'700'000'000'000); }, "running"},
            {"pre-warning", [](ViewSnapshot& s) { s.alert = true; }, "alert"},
            {"period end", [](ViewSnapshot& s) { s.phase = ViewPhase::Change; }, "phase"},
            {"next cycle",
             [](ViewSnapshot& s) {
                 s.roundStart = s.nextStart;
                 s.alert = false;
             },
             "roundStart"},
            {"a changed field", [](ViewSnapshot& s) { s.roundEnd += 60'000; }, "roundEnd"},
            {"Stoppen",
             [](ViewSnapshot& s) {
                 s.running = false;
                 s.phase = ViewPhase::Stopped;
             },
             "running"},
            {"Zurückstellen", [](ViewSnapshot& s) { s.count = u"00:07:00"_s; }, "count"},
        };
        ViewSnapshot s;
        std::vector<qint64> latencies;
        for (const Change& c : changes) {
            c.apply(s);
            QElapsedTimer t;
            t.start();
            view_->publish(s);
            const QJsonObject got = client.next(2'000);
            latencies.push_back(t.nsecsElapsed() / 1000);
            QVERIFY2(!got.isEmpty(), c.what);
            QJsonObject expected = QJsonDocument::fromJson(stateJson(s, 0)).object();
            QVERIFY2(got.value(QLatin1StringView(c.field)) ==
                         expected.value(QLatin1StringView(c.field)),
                     c.what);
        }
        // A count that moves with the instants is no change: nothing is sent for it.
        s = counting(1'700'000'000'000);
        view_->publish(s);
        QVERIFY(!client.next(2'000).isEmpty());
        s.count = u"00:00:01"_s;
        view_->publish(s);
        QVERIFY(client.next(300).isEmpty());
        std::sort(latencies.begin(), latencies.end());
        qInfo("change to event: median %lld us, largest %lld us", latencies[latencies.size() / 2],
              latencies.back());
        // Measured well below 50 ms (see the message); the bound leaves room for a loaded CI.
        QVERIFY(latencies.back() < 1'000'000);
    }

    void theStreamBeatsWithoutChanges() {
        view_.reset();
        ViewLimits limits;
        limits.heartbeatMs = 200;
        startView(limits);
        EventStreamClient client(port_);
        QVERIFY(!client.next().isEmpty());
        QElapsedTimer t;
        t.start();
        QJsonObject a = client.next(2'000);
        QJsonObject b = client.next(2'000);
        QVERIFY(!a.isEmpty() && !b.isEmpty());
        QVERIFY(b.value(u"now").toInteger() > a.value(u"now").toInteger());
        QVERIFY(t.elapsed() < 2'000);
    }

    void aTakenPortIsNamed() {
        NetView second;
        const std::optional<QString> failure = second.start(port_, QHostAddress::LocalHost);
        QVERIFY(failure);
        QVERIFY2(failure->contains(QString::number(port_)), qPrintable(*failure));
        QVERIFY2(failure->contains(u"belegt"_s), qPrintable(*failure));
        QVERIFY(!second.isRunning());
        // The first one serves on.
        QCOMPARE(exchange("GET /time HTTP/1.1\r\nConnection: close\r\n\r\n").status, 200);
    }

    void stoppedAndStartedAgainOnTheSamePort() {
        EventStreamClient client(port_);
        QVERIFY(!client.next().isEmpty());
        const quint16 port = port_;
        view_->stop();
        QVERIFY(!view_->isRunning());
        QVERIFY(closedByServer(client.socket()));
        QVERIFY(!view_->start(port, QHostAddress::LocalHost));
        QCOMPARE(view_->port(), port);
        QCOMPARE(exchange("GET /time HTTP/1.1\r\nConnection: close\r\n\r\n").status, 200);
    }
};

QTEST_GUILESS_MAIN(TestViewServer)
#include "tst_viewserver.moc"
