// SPDX-License-Identifier: GPL-3.0-or-later
// The browser view under load, against the view off. The process ticks as the clock does (the
// second-aligned timer, a snapshot of the state built and handed to the view at every tick) for
// a run with the view off and one with it on while a second process (this program with
// --clients) holds 200 clients on /events and 500 idle connections on 127.0.0.1. Printed: where
// the ticks land after the second boundary (median, p99, max) and the seconds without a tick,
// the latency from a Starten to its event at each of the 200 clients (p50, p99, max), the CPU
// seconds per hour of this process, and its memory per connection.
//   netview_load [seconds per run, default 60] [--streams N] [--idle N]
// Idle connections send nothing; the server ends each after its 10 s for a request head, and the
// client opens it again at once, so 500 are open all the time and 50 a second come anew.

#include "lan/NetView.h"
#include "time/SecondTimer.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSocketNotifier>
#include <QStringList>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

qint64 wallUs() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<qint64>(ts.tv_sec) * 1'000'000 + ts.tv_nsec / 1000;
}

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

qint64 rssKiB() {
    FILE* f = std::fopen("/proc/self/statm", "r");
    long pages = 0, resident = 0;
    if (f) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

double quantile(std::vector<double> v, double q) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const auto i = static_cast<std::size_t>(q * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

// ---- The clients' process ------------------------------------------------------------------

int runClients(quint16 port, int streams, int idle) {
    std::vector<double> latenciesUs;
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    std::map<QTcpSocket*, QByteArray> buffers;
    std::map<QTcpSocket*, QByteArray> lastMark;
    for (int i = 0; i < streams; ++i) {
        auto s = std::make_unique<QTcpSocket>();
        QTcpSocket* raw = s.get();
        QObject::connect(raw, &QTcpSocket::connected,
                         [raw] { raw->write("GET /events HTTP/1.1\r\nHost: b\r\n\r\n"); });
        QObject::connect(raw, &QTcpSocket::readyRead, [&, raw] {
            const qint64 now = wallUs();
            QByteArray& in = buffers[raw];
            in += raw->readAll();
            for (qsizetype end; (end = in.indexOf("\n\n")) >= 0;) {
                const QByteArray event = in.left(end);
                in.remove(0, end + 2);
                const qsizetype mark = event.indexOf("\"text\":\"start:");
                if (mark < 0)
                    continue;
                const qsizetype from = mark + 14; // past "text":"start:
                const QByteArray stamp = event.mid(from, event.indexOf('"', from) - from);
                if (stamp == lastMark[raw])
                    continue; // a heartbeat of the same state
                lastMark[raw] = stamp;
                latenciesUs.push_back(static_cast<double>(now - stamp.toLongLong()));
            }
        });
        raw->connectToHost(u"127.0.0.1"_s, port);
        sockets.push_back(std::move(s));
    }
    for (int i = 0; i < idle; ++i) {
        auto s = std::make_unique<QTcpSocket>();
        QTcpSocket* raw = s.get();
        QObject::connect(raw, &QTcpSocket::disconnected, [raw, port] {
            QTimer::singleShot(0, raw, [raw, port] { raw->connectToHost(u"127.0.0.1"_s, port); });
        });
        raw->connectToHost(u"127.0.0.1"_s, port);
        sockets.push_back(std::move(s));
    }
    // Ends when the benchmark closes its standard input.
    QSocketNotifier* quit = new QSocketNotifier(0, QSocketNotifier::Read, qApp);
    QObject::connect(quit, &QSocketNotifier::activated, qApp, [] {
        char c;
        if (::read(0, &c, 1) <= 0)
            QCoreApplication::quit();
    });
    QCoreApplication::exec();
    std::printf("latencies");
    for (const double l : latenciesUs)
        std::printf(" %.0f", l);
    std::printf("\n");
    return 0;
}

// ---- The clock's side ----------------------------------------------------------------------

struct TickReport {
    double medianMs = 0, p99Ms = 0, maxMs = 0;
    int seconds = 0, missed = 0;
};

TickReport analyse(const std::vector<qint64>& ticks, qint64 beginUs, qint64 endUs) {
    TickReport r;
    std::vector<double> phases;
    std::map<qint64, int> perSecond;
    const qint64 first = beginUs / 1'000'000 + 1, last = endUs / 1'000'000 - 1;
    for (const qint64 t : ticks) {
        if (t / 1'000'000 < first || t / 1'000'000 > last)
            continue;
        phases.push_back(static_cast<double>(t % 1'000'000) / 1000.0);
        ++perSecond[t / 1'000'000];
    }
    for (qint64 s = first; s <= last; ++s) {
        ++r.seconds;
        r.missed += perSecond.count(s) ? 0 : 1;
    }
    r.medianMs = quantile(phases, 0.5);
    r.p99Ms = quantile(phases, 0.99);
    r.maxMs = phases.empty() ? 0 : *std::max_element(phases.begin(), phases.end());
    return r;
}

// Runs `seconds` of ticks, each handing the view a snapshot as the window does; with `starts`,
// a Starten (a changed state stamped with the moment it is handed over) every 3 s.
TickReport runTicks(int seconds, NetView* view, bool starts, double& cpu) {
    std::vector<qint64> ticks;
    SecondTimer timer;
    qint64 count = 0;
    bool running = false;
    ViewSnapshot s;
    s.phase = ViewPhase::Stopped;
    QObject::connect(&timer, &SecondTimer::tick, [&] {
        ticks.push_back(wallUs());
        ++count;
        s.count = u"00:%1:%2"_s.arg(count / 60 % 60, 2, 10, QChar(u'0'))
                      .arg(count % 60, 2, 10, QChar(u'0'));
        if (view)
            view->publish(s);
    });
    QTimer starten;
    QObject::connect(&starten, &QTimer::timeout, [&] {
        running = !running;
        s.running = running;
        s.phase = running ? ViewPhase::Round : ViewPhase::Stopped;
        s.text = u"start:"_s + QString::number(wallUs());
        view->publish(s);
    });
    const double cpu0 = cpuSeconds();
    const qint64 begin = wallUs();
    timer.start();
    if (starts) {
        // Half a second after the boundary, off the ticks.
        QTimer::singleShot(static_cast<int>(1'500 - (wallUs() / 1000) % 1000),
                           [&] { starten.start(3'000); });
    }
    QTimer::singleShot(seconds * 1000, Qt::PreciseTimer, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
    timer.stop();
    starten.stop();
    cpu = cpuSeconds() - cpu0;
    return analyse(ticks, begin, wallUs());
}

void print(const char* name, const TickReport& r, double cpu, int seconds) {
    std::printf("%-9s tick phase median %6.3f ms  p99 %6.3f ms  max %6.3f ms  seconds %d  "
                "without tick %d   CPU %.2f s/h\n",
                name, r.medianMs, r.p99Ms, r.maxMs, r.seconds, r.missed, cpu * 3600.0 / seconds);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.value(0) == u"--clients")
        return runClients(static_cast<quint16>(args.value(1).toUInt()), args.value(2).toInt(),
                          args.value(3).toInt());
    int seconds = 60, streams = 200, idle = 500;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == u"--streams")
            streams = args.value(++i).toInt();
        else if (args[i] == u"--idle")
            idle = args.value(++i).toInt();
        else if (args[i].toInt() > 5)
            seconds = args[i].toInt();
        else {
            std::fprintf(stderr, "usage: netview_load [seconds > 5] [--streams N] [--idle N]\n");
            return 2;
        }
    }
    std::printf("netview_load: %d s a run, %d streams, %d idle connections, %u cores\n", seconds,
                streams, idle, static_cast<unsigned>(sysconf(_SC_NPROCESSORS_ONLN)));
    std::fflush(stdout);

    double cpuOff = 0;
    const TickReport off = runTicks(seconds, nullptr, false, cpuOff);
    print("view off", off, cpuOff, seconds);
    std::fflush(stdout);

    const qint64 rssBefore = rssKiB();
    const qint64 connecting = wallUs();
    ViewLimits limits;
    limits.maxConnections = streams + idle + 64; // the default cap of 256 would turn the idle away
    NetView view(limits);
    if (const std::optional<QString> failure = view.start(0, QHostAddress::LocalHost)) {
        std::fprintf(stderr, "%s\n", qPrintable(*failure));
        return 1;
    }
    QProcess clients;
    clients.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    clients.start(QCoreApplication::applicationFilePath(),
                  {u"--clients"_s, QString::number(view.port()), QString::number(streams),
                   QString::number(idle)});
    clients.waitForStarted();
    // Until every client is connected, at most 30 s.
    for (int i = 0; i < 300 && (view.counters().streams.load() < streams ||
                                view.counters().open.load() < streams + idle);
         ++i)
        QThread::msleep(100);
    const qint64 rssConnected = rssKiB();
    const qint64 connectedAfter = wallUs();
    std::printf("after %.1f s ", static_cast<double>(connectedAfter - connecting) / 1e6);
    std::printf("connected: %d streams, %d connections; resident memory %lld KiB before, "
                "%lld KiB with them: %.1f KiB a connection\n",
                view.counters().streams.load(), view.counters().open.load(),
                static_cast<long long>(rssBefore), static_cast<long long>(rssConnected),
                static_cast<double>(rssConnected - rssBefore) / (streams + idle));
    std::fflush(stdout);

    double cpuOn = 0;
    const TickReport on = runTicks(seconds, &view, true, cpuOn);
    print("view on", on, cpuOn, seconds);
    clients.closeWriteChannel();
    clients.waitForFinished(30'000);
    const QByteArray out = clients.readAllStandardOutput();
    std::vector<double> latencies;
    for (const QByteArray& n : out.mid(out.indexOf("latencies") + 9).trimmed().split(' ')) {
        if (!n.isEmpty())
            latencies.push_back(n.toDouble() / 1000.0);
    }
    std::printf("Starten to its event at the clients: %zu events, p50 %.2f ms  p99 %.2f ms  "
                "max %.2f ms\n",
                latencies.size(), quantile(latencies, 0.5), quantile(latencies, 0.99),
                latencies.empty() ? 0.0 : *std::max_element(latencies.begin(), latencies.end()));
    std::printf("server: %lld accepted, %lld timed out, %lld evicted, %lld refused, %lld slow "
                "dropped, %lld changes pushed\n",
                static_cast<long long>(view.counters().accepted.load()),
                static_cast<long long>(view.counters().timedOut.load()),
                static_cast<long long>(view.counters().evicted.load()),
                static_cast<long long>(view.counters().refused.load()),
                static_cast<long long>(view.counters().slowDropped.load()),
                static_cast<long long>(view.counters().pushes.load()));
    view.stop();
    return on.missed == 0 ? 0 : 1;
}
