// SPDX-License-Identifier: GPL-3.0-or-later
// Runs the second-aligned tick timer beside a free-running 1000 ms QTimer, as a naive clock
// would have it, and prints where in the wall-clock second their ticks land and which seconds
// got no tick or two. Usage: tick_phase [seconds, default 60] [--load]
// --load keeps every core busy during the run, as a machine that also runs the tournament
// program, a browser and a compiler might.

#include "time/SecondTimer.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <map>
#include <thread>
#include <vector>

namespace {

// Microseconds of the wall clock: finer than the program's millisecond clock, so the phase
// figures show what the timer does and not the clock's rounding.
qint64 wallUs() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<qint64>(ts.tv_sec) * 1'000'000 + ts.tv_nsec / 1000;
}

struct Report {
    double medianMs = 0;
    double p99Ms = 0;
    double maxMs = 0;
    int seconds = 0;
    int missed = 0;
    int doubled = 0;
};

// Only whole seconds inside the run count: the first and the last are cut by start and end.
Report analyse(const std::vector<qint64>& ticksUs, qint64 beginUs, qint64 endUs) {
    Report r;
    std::vector<double> phases;
    std::map<qint64, int> perSecond;
    const qint64 firstSecond = beginUs / 1'000'000 + 1;
    const qint64 lastSecond = endUs / 1'000'000 - 1;
    for (const qint64 t : ticksUs) {
        const qint64 s = t / 1'000'000;
        if (s < firstSecond || s > lastSecond)
            continue;
        phases.push_back(static_cast<double>(t % 1'000'000) / 1000.0);
        ++perSecond[s];
    }
    for (qint64 s = firstSecond; s <= lastSecond; ++s) {
        ++r.seconds;
        const auto it = perSecond.find(s);
        const int n = it == perSecond.end() ? 0 : it->second;
        if (n == 0)
            ++r.missed;
        else if (n > 1)
            ++r.doubled;
    }
    if (phases.empty())
        return r;
    std::sort(phases.begin(), phases.end());
    const auto at = [&](double q) {
        const auto i = static_cast<std::size_t>(q * static_cast<double>(phases.size() - 1) + 0.5);
        return phases[std::min(i, phases.size() - 1)];
    };
    r.medianMs = at(0.5);
    r.p99Ms = at(0.99);
    r.maxMs = phases.back();
    return r;
}

void print(const char* name, const Report& r) {
    std::printf("%-26s median %7.3f ms   p99 %7.3f ms   max %7.3f ms   "
                "seconds %d   without tick %d   with two %d\n",
                name, r.medianMs, r.p99Ms, r.maxMs, r.seconds, r.missed, r.doubled);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int seconds = 60;
    bool load = false;
    const QStringList args = app.arguments().mid(1);
    for (const QString& a : args) {
        bool ok = false;
        const int n = a.toInt(&ok);
        if (a == u"--load")
            load = true;
        else if (ok && n > 2)
            seconds = n;
        else {
            std::fprintf(stderr, "usage: tick_phase [seconds > 2, default 60] [--load]\n");
            return 2;
        }
    }

    std::atomic<bool> stopLoad{false};
    std::vector<std::jthread> burners;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    if (load) {
        for (unsigned i = 0; i < cores; ++i)
            burners.emplace_back([&stopLoad] {
                volatile unsigned long spin = 0;
                while (!stopLoad.load(std::memory_order_relaxed))
                    spin = spin + 1;
            });
    }

    std::vector<qint64> aligned;
    std::vector<qint64> naive;
    aligned.reserve(static_cast<std::size_t>(seconds) + 16);
    naive.reserve(static_cast<std::size_t>(seconds) + 16);

    SecondTimer secondTimer;
    QObject::connect(&secondTimer, &SecondTimer::tick, [&] { aligned.push_back(wallUs()); });
    QTimer freeRunning;
    freeRunning.setInterval(1000);
    QObject::connect(&freeRunning, &QTimer::timeout, [&] { naive.push_back(wallUs()); });

    std::printf("tick_phase: %d s, %s, %u cores\n", seconds, load ? "load on every core" : "idle",
                cores);
    std::fflush(stdout);

    const qint64 beginUs = wallUs();
    secondTimer.start();
    freeRunning.start();
    // The timer waits on a timerfd of the system clock where the kernel gives one, else on a
    // QTimer with a wake before each boundary: the figures belong to the one it used.
    std::printf("SecondTimer waits on %s\n", secondTimer.waitsOnKernelTimer()
                                                 ? "a timerfd (one wake a second)"
                                                 : "a QTimer (two wakes a second)");
    std::fflush(stdout);
    QTimer::singleShot(seconds * 1000, Qt::PreciseTimer, &app, &QCoreApplication::quit);
    app.exec();
    const qint64 endUs = wallUs();
    secondTimer.stop();
    freeRunning.stop();
    stopLoad = true;
    burners.clear();

    const Report a = analyse(aligned, beginUs, endUs);
    const Report n = analyse(naive, beginUs, endUs);
    std::printf("phase after the second boundary, over %d whole seconds:\n", a.seconds);
    print("SecondTimer", a);
    print("QTimer 1000 ms (coarse)", n);
    const double limitMs = load ? 10.0 : 2.0;
    const bool met = a.missed == 0 && a.doubled == 0 && a.p99Ms <= limitMs;
    std::printf("SecondTimer target (no second missed or doubled, p99 <= %.0f ms): %s\n", limitMs,
                met ? "met" : "NOT met");
    return met ? 0 : 1;
}
