// SPDX-License-Identifier: GPL-3.0-or-later
// The view behind Debian's nginx as a reverse proxy, under a prefix of its own, with the
// configuration the README gives (buffering off for /events): the page loads and counts in
// chromium, the state and the stream pass, and a change arrives through the proxy at once.
// nginx runs from a configuration written here, with its own pid and log files in the test's
// temporary directory, on a free port of 127.0.0.1, and is ended by its process id.

#include "Chromium.h"
#include "lan/NetView.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

quint16 freePort() {
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

QString nginxProgram() {
    return QStandardPaths::findExecutable(u"nginx"_s, {u"/usr/sbin"_s, u"/usr/bin"_s});
}

// The README's lines, with the ports of this test.
QByteArray nginxConfig(const QString& dir, quint16 listen, quint16 upstream) {
    QByteArray c;
    if (geteuid() == 0)
        c += "user root root;\n";
    c += "worker_processes 1;\ndaemon off;\n";
    c += "pid " + dir.toUtf8() + "/nginx.pid;\n";
    c += "error_log " + dir.toUtf8() + "/error.log info;\n";
    c += "events { worker_connections 64; }\nhttp {\n  access_log off;\n";
    for (const char* temp : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"})
        c += "  " + QByteArray(temp) + "_temp_path " + dir.toUtf8() + "/" + temp + ";\n";
    const QByteArray up = "http://127.0.0.1:" + QByteArray::number(upstream);
    c += "  server {\n    listen 127.0.0.1:" + QByteArray::number(listen) + ";\n";
    c += "    location /uhr/ {\n      proxy_pass " + up +
         "/;\n"
         "      proxy_http_version 1.1;\n      proxy_set_header Connection \"\";\n    }\n";
    c +=
        "    location = /uhr/events {\n      proxy_pass " + up +
        "/events;\n"
        "      proxy_http_version 1.1;\n      proxy_set_header Connection \"\";\n"
        "      proxy_buffering off;\n      proxy_cache off;\n      proxy_read_timeout 1h;\n    }\n";
    c += "  }\n}\n";
    return c;
}

QByteArray get(quint16 port, const QByteArray& path) {
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, port);
    if (!s.waitForConnected(5'000))
        return {};
    s.write("GET " + path + " HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n");
    QByteArray in;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 5'000 &&
           (s.waitForReadyRead(100) || s.state() == QAbstractSocket::ConnectedState))
        in += s.readAll();
    return in + s.readAll();
}

} // namespace

class TestProxy : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QProcess nginx_;
    quint16 port_ = 0;
    NetView view_;

private slots:
    void initTestCase() {
        if (nginxProgram().isEmpty())
            QSKIP("nginx is not installed (scripts/setup --test installs it)");
        QVERIFY(dir_.isValid());
        ViewSnapshot s;
        s.count = u"00:07:00"_s;
        view_.publish(s);
        QVERIFY(!view_.start(0, QHostAddress::LocalHost));
        port_ = freePort();
        QFile conf(dir_.path() + u"/nginx.conf"_s);
        QVERIFY(conf.open(QIODevice::WriteOnly));
        conf.write(nginxConfig(dir_.path(), port_, view_.port()));
        conf.close();
        nginx_.setProcessChannelMode(QProcess::ForwardedChannels);
        nginx_.start(nginxProgram(), {u"-p"_s, dir_.path(), u"-c"_s, conf.fileName(), u"-e"_s,
                                      dir_.path() + u"/error.log"_s});
        QVERIFY(nginx_.waitForStarted(5'000));
        QVERIFY2(QTest::qWaitFor([&] { return get(port_, "/uhr/time").startsWith("HTTP/1.1 200"); },
                                 10'000),
                 "nginx did not answer");
    }
    void cleanupTestCase() {
        if (nginx_.state() != QProcess::NotRunning) {
            ::kill(static_cast<pid_t>(nginx_.processId()), SIGQUIT);
            if (!nginx_.waitForFinished(5'000)) {
                nginx_.kill();
                nginx_.waitForFinished(5'000);
            }
        }
    }

    void pageAndStateThroughTheProxy() {
        const QByteArray page = get(port_, "/uhr/");
        QVERIFY2(page.startsWith("HTTP/1.1 200"), page.left(200).constData());
        QVERIFY(page.contains("id=\"count\""));
        const QByteArray state = get(port_, "/uhr/state");
        QVERIFY(state.contains("\"count\":\"00:07:00\""));
    }

    void theStreamPassesAtOnce() {
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, port_);
        QVERIFY(s.waitForConnected(5'000));
        s.write("GET /uhr/events HTTP/1.1\r\nHost: t\r\n\r\n");
        QByteArray in;
        QVERIFY(QTest::qWaitFor(
            [&] {
                s.waitForReadyRead(20);
                in += s.readAll();
                return in.contains("data: ");
            },
            5'000));
        QVERIFY(in.contains("text/event-stream"));
        in.clear();
        ViewSnapshot changed;
        changed.count = u"00:03:00"_s;
        QElapsedTimer t;
        t.start();
        view_.publish(changed);
        QVERIFY(QTest::qWaitFor(
            [&] {
                s.waitForReadyRead(5);
                in += s.readAll();
                return in.contains("\"count\":\"00:03:00\"");
            },
            5'000));
        qInfo("a change through nginx took %lld us", t.nsecsElapsed() / 1000);
        QVERIFY(t.elapsed() < 1'000); // measured in milliseconds; the bound leaves room for CI
    }

    void thePageWorksInABrowserThroughTheProxy() {
        if (Chromium::program().isEmpty())
            QSKIP("chromium is not installed");
        Chromium browser;
        QVERIFY(browser.started());
        QVERIFY(browser.open(u"http://127.0.0.1:%1/uhr/"_s.arg(port_)));
        const QString count = u"document.getElementById('count').textContent"_s;
        ViewSnapshot s;
        s.count = u"00:01:00"_s;
        view_.publish(s);
        QVERIFY(
            QTest::qWaitFor([&] { return browser.evaluate(count).toString() == s.count; }, 10'000));
        // The stream carries the next change too, with its heartbeat in between.
        s.count = u"00:02:00"_s;
        view_.publish(s);
        QVERIFY(
            QTest::qWaitFor([&] { return browser.evaluate(count).toString() == s.count; }, 5'000));
        // Its round trips to /time pass the proxy as well.
        QVERIFY(QTest::qWaitFor([&] { return browser.evaluate(u"window.vzRtt > 0"_s).toBool(); },
                                5'000));
    }
};

QTEST_GUILESS_MAIN(TestProxy)
#include "tst_proxy.moc"
