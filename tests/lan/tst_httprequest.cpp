// SPDX-License-Identifier: GPL-3.0-or-later
// The reading of a request head and the answer chosen for it, on bytes alone; and the JSON of the
// state, which a page parses.

#include "lan/HttpRequest.h"
#include "lan/ViewSnapshot.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace Qt::StringLiterals;
using Status = RequestRead::Status;
Q_DECLARE_METATYPE(RequestRead::Status)

class TestHttpRequest : public QObject {
    Q_OBJECT

private slots:
    void heads_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<Status>("status");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<bool>("keepAlive");

        const QByteArray big(MaxRequestHeadBytes, 'a');
        // A head of exactly the limit: the request line, one field filled up, the blank line.
        const QByteArray line = "GET / HTTP/1.1\r\nX: ";
        QByteArray exact =
            line + QByteArray(MaxRequestHeadBytes - line.size() - 4, 'x') + "\r\n\r\n";
        QCOMPARE(exact.size(), MaxRequestHeadBytes);
        QByteArray over =
            line + QByteArray(MaxRequestHeadBytes - line.size() - 3, 'x') + "\r\n\r\n";

        QTest::newRow("get") << QByteArray("GET / HTTP/1.1\r\nHost: x\r\n\r\n") << Status::Complete
                             << QByteArray("GET") << QByteArray("/") << true;
        QTest::newRow("head, query cut")
            << QByteArray("HEAD /state?x=1 HTTP/1.1\r\n\r\n") << Status::Complete
            << QByteArray("HEAD") << QByteArray("/state") << true;
        QTest::newRow("lone LF") << QByteArray("GET /time HTTP/1.1\nHost: x\n\n")
                                 << Status::Complete << QByteArray("GET") << QByteArray("/time")
                                 << true;
        QTest::newRow("empty lines before")
            << QByteArray("\r\n\r\nGET / HTTP/1.1\r\n\r\n") << Status::Complete << QByteArray("GET")
            << QByteArray("/") << true;
        QTest::newRow("1.0 closes") << QByteArray("GET / HTTP/1.0\r\n\r\n") << Status::Complete
                                    << QByteArray("GET") << QByteArray("/") << false;
        QTest::newRow("1.0 keep-alive")
            << QByteArray("GET / HTTP/1.0\r\nConnection: Keep-Alive\r\n\r\n") << Status::Complete
            << QByteArray("GET") << QByteArray("/") << true;
        QTest::newRow("close asked")
            << QByteArray("GET / HTTP/1.1\r\nConnection: te, close\r\n\r\n") << Status::Complete
            << QByteArray("GET") << QByteArray("/") << false;
        QTest::newRow("a body closes")
            << QByteArray("GET / HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello") << Status::Complete
            << QByteArray("GET") << QByteArray("/") << false;
        QTest::newRow("exactly the limit")
            << exact << Status::Complete << QByteArray("GET") << QByteArray("/") << true;
        QTest::newRow("limit + 1")
            << over << Status::TooLarge << QByteArray() << QByteArray() << false;
        QTest::newRow("8 KiB without an end")
            << big << Status::TooLarge << QByteArray() << QByteArray() << false;
        QTest::newRow("blank lines only, 8 KiB")
            << QByteArray(MaxRequestHeadBytes + 1, '\n') << Status::TooLarge << QByteArray()
            << QByteArray() << false;
        QTest::newRow("incomplete") << QByteArray("GET / HTTP/1.1\r\nHost:") << Status::Incomplete
                                    << QByteArray() << QByteArray() << false;
        QTest::newRow("noise before any line end")
            << QByteArray("\x16\x03\x01\x02\x05") << Status::Bad << QByteArray() << QByteArray()
            << false;
        QTest::newRow("nothing") << QByteArray() << Status::Incomplete << QByteArray()
                                 << QByteArray() << false;
        for (const char* bad :
             {"GET /\r\n\r\n", "GET / HTTP/2.0\r\n\r\n", "GET  / HTTP/1.1\r\n\r\n",
              "GET / HTTP/1.1 \r\n\r\n", "GET x HTTP/1.1\r\n\r\n", "G(T / HTTP/1.1\r\n\r\n",
              "GET /\x01 HTTP/1.1\r\n\r\n", "GET / HTTP/1.1\r\nNoColon\r\n\r\n",
              "GET / HTTP/1.1\r\nName : v\r\n\r\n", "GET / HTTP/1.1\r\nA: b\r\n folded\r\n\r\n",
              "GET / HTTP/1.1\r\nA: b\rc\r\n\r\n", "GET / HTTP/1.1\r\nContent-Length: -1\r\n\r\n",
              "\x16\x03\x01\x02\x05\x01\x07\x01\xfc\x03\x03\n\n"})
            QTest::newRow(QByteArray(bad).toPercentEncoding().left(40).constData())
                << QByteArray(bad) << Status::Bad << QByteArray() << QByteArray() << false;
    }
    void heads() {
        QFETCH(QByteArray, bytes);
        QFETCH(Status, status);
        const RequestRead r = readRequestHead(bytes);
        QCOMPARE(r.status, status);
        if (status != Status::Complete)
            return;
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, path);
        QFETCH(bool, keepAlive);
        QCOMPARE(r.request.method, method);
        QCOMPARE(r.request.path, path);
        QCOMPARE(r.request.keepAlive, keepAlive);
        // The head ends at its blank line; a body or the next request stays unread.
        QVERIFY(r.consumed <= bytes.size());
        QVERIFY(bytes.left(r.consumed).endsWith('\n'));
    }

    void answers_data() {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("resource");
        QTest::newRow("page") << QByteArray("GET") << QByteArray("/") << 200
                              << int(ViewResource::Page);
        QTest::newRow("time") << QByteArray("GET") << QByteArray("/time") << 200
                              << int(ViewResource::Time);
        QTest::newRow("state") << QByteArray("HEAD") << QByteArray("/state") << 200
                               << int(ViewResource::State);
        QTest::newRow("events") << QByteArray("GET") << QByteArray("/events") << 200
                                << int(ViewResource::Events);
        QTest::newRow("a file") << QByteArray("GET") << QByteArray("/index.html") << 404
                                << int(ViewResource::None);
        QTest::newRow("up the tree")
            << QByteArray("GET") << QByteArray("/../etc/passwd") << 404 << int(ViewResource::None);
        QTest::newRow("trailing slash")
            << QByteArray("GET") << QByteArray("/state/") << 404 << int(ViewResource::None);
        QTest::newRow("post") << QByteArray("POST") << QByteArray("/state") << 405
                              << int(ViewResource::None);
        QTest::newRow("put, unknown path")
            << QByteArray("PUT") << QByteArray("/x") << 405 << int(ViewResource::None);
        QTest::newRow("lower-case get")
            << QByteArray("get") << QByteArray("/") << 405 << int(ViewResource::None);
    }
    void answers() {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, path);
        HttpRequest request;
        request.method = method;
        request.path = path;
        const ViewAnswer a = answerFor(request);
        QTEST(a.status, "status");
        QTEST(int(a.resource), "resource");
    }

    void stateJsonReadsBack() {
        ViewSnapshot s;
        s.running = true;
        s.phase = ViewPhase::Break;
        s.round = 3;
        s.rounds = 8;
        s.countdown = true;
        s.roundStart = 1'700'000'000'000;
        s.roundEnd = 1'700'000'420'000;
        s.warning = 1'700'000'300'000;
        s.nextStart = 1'700'000'450'000;
        s.count = u"00:07:00"_s;
        s.text = QStringLiteral("Tee \"Pause\"\\\n\t\x01 \u2028 Ä");
        s.utcOffset = 3'600'000;
        const QByteArray json = stateJson(s, 1'700'000'001'234);
        QJsonParseError error;
        const QJsonObject o = QJsonDocument::fromJson(json, &error).object();
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(o.value(u"now").toInteger(), 1'700'000'001'234);
        QCOMPARE(o.value(u"running").toBool(), true);
        QCOMPARE(o.value(u"phase").toString(), u"break"_s);
        QCOMPARE(o.value(u"round").toInt(), 3);
        QCOMPARE(o.value(u"rounds").toInt(), 8);
        QCOMPARE(o.value(u"countdown").toBool(), true);
        QCOMPARE(o.value(u"roundStart").toInteger(), s.roundStart);
        QCOMPARE(o.value(u"roundEnd").toInteger(), s.roundEnd);
        QCOMPARE(o.value(u"warning").toInteger(), s.warning);
        QCOMPARE(o.value(u"nextStart").toInteger(), s.nextStart);
        QCOMPARE(o.value(u"count").toString(), s.count);
        QCOMPARE(o.value(u"text").toString(), s.text);
        // Raw line separators would end a line for old script engines.
        QVERIFY(!json.contains("\xe2\x80\xa8"));
    }

    void aNewCountAloneIsNoChangeWhileCounting() {
        ViewSnapshot a;
        a.running = true;
        a.count = u"00:00:01"_s;
        ViewSnapshot b = a;
        b.count = u"00:00:02"_s;
        QVERIFY(!viewChanged(a, b));
        b.alert = true;
        QVERIFY(viewChanged(a, b));
        a.running = b.running = false;
        b.alert = a.alert;
        QVERIFY(viewChanged(a, b)); // stopped: the count is what the page shows
    }
};

QTEST_GUILESS_MAIN(TestHttpRequest)
#include "tst_httprequest.moc"
