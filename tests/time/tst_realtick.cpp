// SPDX-License-Identifier: GPL-3.0-or-later
// The tick timer as the program runs it: on the system clock, waiting on the kernel's timer, for
// a few real seconds. Every second gets one tick and none gets two. What is judged is the seconds
// the ticks stand for, never how soon after its boundary a tick came, so a busy machine does not
// fail the test: a second can only be held against the timer when the test's own event loop ran
// in it, beat after beat, and still no tick came for it.

#include "time/Clock.h"
#include "time/SecondTimer.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMap>
#include <QTest>
#include <QTimer>

namespace {

// How long the timer runs: four or five boundaries.
constexpr int RunMs = 4'600;
// The event loop's own beat, to tell the seconds in which it ran.
constexpr int BeatMs = 50;
// A second whose boundary the timer's wait was aimed at. Once a beat has read the clock in it,
// the next turn of the event loop finds the kernel's timer expired and hands its tick out in that
// turn; a third beat in the same second comes after that tick. So three beats in a second
// without a tick for it are the timer's fault, not the machine's.
constexpr int BeatsThatProveAMiss = 3;

qint64 secondOf(qint64 ms) {
    return secondStartMs(ms) / 1000;
}

struct Tick {
    qint64 second;  // the second it stands for
    qint64 readMs;  // when the timer read the clock for it
    qint64 handled; // when its handler ran
};

} // namespace

class TestRealTick : public QObject {
    Q_OBJECT
private slots:
    void everySecondTicksOnceOnTheSystemClock();
};

void TestRealTick::everySecondTicksOnceOnTheSystemClock() {
    QList<Tick> ticks;
    QMap<qint64, int> beats; // the event loop's beats per second
    SecondTimer timer;
    connect(&timer, &SecondTimer::tick, this, [&ticks](qint64 secondMs, qint64 readMs) {
        ticks.append({secondMs / 1000, readMs, systemClock().msecsSinceEpoch()});
    });
    QTimer beat;
    beat.setTimerType(Qt::PreciseTimer);
    beat.setInterval(BeatMs);
    connect(&beat, &QTimer::timeout, this,
            [&beats] { ++beats[secondOf(systemClock().msecsSinceEpoch())]; });

    const qint64 started = systemClock().msecsSinceEpoch();
    timer.start();
    const bool onKernelTimer = timer.waitsOnKernelTimer();
    beat.start();
    QEventLoop loop;
    QTimer::singleShot(RunMs, &loop, &QEventLoop::quit);
    loop.exec();
    timer.stop();
    beat.stop();
    const qint64 ended = systemClock().msecsSinceEpoch();
    qInfo("waited on %s; %lld ticks in %lld ms",
          onKernelTimer ? "the kernel's timer" : "the QTimer (no timerfd here)",
          static_cast<long long>(ticks.size()), static_cast<long long>(ended - started));

    QVERIFY2(!ticks.isEmpty(), "no tick in four seconds");
    // The second that was running at the start counts as shown.
    QVERIFY2(ticks.first().second > secondOf(started), "the second of the start ticked");
    QSet<qint64> ticked;
    for (qsizetype i = 0; i < ticks.size(); ++i) {
        const Tick& t = ticks[i];
        const QByteArray at = QByteArray::number(t.second);
        QVERIFY2(secondOf(t.readMs) == t.second, "a tick read the clock outside its second " + at);
        QVERIFY2(t.handled >= t.second * 1000, "a tick came before its second " + at);
        QVERIFY2(i == 0 || t.second > ticks[i - 1].second, "second " + at + " shown twice");
        ticked.insert(t.second);
    }
    int excused = 0;
    for (qint64 s = secondOf(started) + 1; s <= secondOf(ended); ++s) {
        if (ticked.contains(s))
            continue;
        const int ran = beats.value(s);
        QVERIFY2(ran < BeatsThatProveAMiss,
                 qPrintable(QStringLiteral("second %1 missed although the event loop ran %2 "
                                           "times in it")
                                .arg(s)
                                .arg(ran)));
        ++excused;
    }
    if (excused > 0)
        qInfo("seconds that passed while the machine held the test up: %d", excused);
}

QTEST_GUILESS_MAIN(TestRealTick)
#include "tst_realtick.moc"
