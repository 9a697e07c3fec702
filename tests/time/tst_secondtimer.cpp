// SPDX-License-Identifier: GPL-3.0-or-later
// The tick timer's arming and its decision on each fire, driven by a ManualClock: the test sets
// the clock and calls fire() as the timer would, so no real time has to pass. On a ManualClock
// the timer waits on its QTimer, with the wake before the boundary; on the system clock it waits
// on the kernel's timer, aimed at the boundary itself.

#include "time/Clock.h"
#include "time/SecondTimer.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <optional>
#include <sys/timerfd.h>
#include <unistd.h>

namespace {
// A whole second, so that offsets below read as the millisecond of the time of day.
constexpr qint64 T0 = 1'700'000'000'000;
} // namespace

class TestSecondTimer : public QObject {
    Q_OBJECT

private slots:
    void init() {
        if (!override_)
            override_.emplace(clock_);
        clock_.set(T0);
        sut_ = std::make_unique<SecondTimer>();
    }
    void cleanup() { sut_.reset(); }

    void arming_data();
    void arming();
    void startArmsForNextBoundaryWithoutTicking();
    void fireDecides_data();
    void fireDecides();
    void steadyRhythmGivesOneTickPerSecond();
    void longHandlerGetsOneImmediateTickThenRhythm();
    void stopStops();
    void stopInsideHandlerIsNotUndone();
    void restartInsideHandlerKeepsItsArming();
    void onTheSystemClockTheWaitEndsAtTheBoundary();
    void aManualClockTakesOverFromTheSystemClock();

private:
    // A sandbox may refuse timerfds; the timer then waits on its QTimer alone.
    static bool kernelGivesTimerFd() {
        const int fd = timerfd_create(CLOCK_REALTIME, TFD_CLOEXEC);
        if (fd < 0)
            return false;
        ::close(fd);
        return true;
    }

    // Lets a zero-delay timer fire; processes events only, no time passes.
    static void runEventLoopBriefly() {
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
    }

    ManualClock clock_;
    std::optional<ClockOverride> override_{std::in_place, clock_};
    std::unique_ptr<SecondTimer> sut_;
};

void TestSecondTimer::arming_data() {
    QTest::addColumn<qint64>("now");
    QTest::addColumn<int>("toTick");
    QTest::addColumn<int>("toWake");
    constexpr int Pre = SecondTimer::PreWakeMs;
    QTest::newRow("x.000 waits a whole second") << T0 << 1000 << 1000 - Pre;
    QTest::newRow("x.001") << T0 + 1 << 999 << 999 - Pre;
    QTest::newRow("x.500") << T0 + 500 << 500 << 500 - Pre;
    QTest::newRow("short wait, no wake before the boundary")
        << T0 + 1000 - 2 * Pre << 2 * Pre << 2 * Pre;
    QTest::newRow("x.999") << T0 + 999 << 1 << 1;
    QTest::newRow("epoch") << qint64{0} << 1000 << 1000 - Pre;
    QTest::newRow("before 1970, -0.001") << qint64{-1} << 1 << 1;
    QTest::newRow("before 1970, -1.500") << qint64{-1500} << 500 << 500 - Pre;
}

void TestSecondTimer::arming() {
    QFETCH(qint64, now);
    QFETCH(int, toTick);
    QFETCH(int, toWake);
    QCOMPARE(SecondTimer::msUntilNextTick(now), toTick);
    QCOMPARE(SecondTimer::msUntilNextWake(now), toWake);
}

void TestSecondTimer::startArmsForNextBoundaryWithoutTicking() {
    QSignalSpy ticks(sut_.get(), &SecondTimer::tick);
    clock_.set(T0 + 250);
    sut_->start();
    QVERIFY(sut_->isActive());
    QVERIFY(sut_->isArmed());
    QCOMPARE(sut_->armedMs(), SecondTimer::msUntilNextWake(T0 + 250));
    QCOMPARE(ticks.count(), 0);
}

// The timer was started (its second counts as ticked) at T0 + startedAt and fires at
// T0 + firedAt; a fire ticks at most once and always leaves the timer armed, for just before
// the next boundary when that is far, else for the boundary itself.
void TestSecondTimer::fireDecides_data() {
    QTest::addColumn<qint64>("startedAt");
    QTest::addColumn<qint64>("firedAt");
    QTest::addColumn<int>("expectedTicks");
    QTest::addColumn<qint64>("expectedNextFire");
    constexpr qint64 Pre = SecondTimer::PreWakeMs;
    QTest::newRow("early, still in the ticked second")
        << qint64{1} << qint64{999} << 0 << qint64{1000};
    QTest::newRow("the planned wake before the boundary")
        << qint64{1} << 1000 - Pre << 0 << qint64{1000};
    QTest::newRow("early by half a second") << qint64{1} << qint64{500} << 0 << 1000 - Pre;
    QTest::newRow("on time") << qint64{1} << qint64{1000} << 1 << 2000 - Pre;
    QTest::newRow("right on the boundary") << qint64{1} << qint64{1000} << 1 << 2000 - Pre;
    QTest::newRow("late by 300 ms") << qint64{1} << qint64{1300} << 1 << 2000 - Pre;
    QTest::newRow("late by 990 ms") << qint64{1} << qint64{1990} << 1 << qint64{2000};
    QTest::newRow("event loop blocked for seconds: one tick")
        << qint64{1} << qint64{3500} << 1 << 4000 - Pre;
    // Set back across the boundary just ticked: that second is not shown again.
    QTest::newRow("system clock set back 50 ms")
        << qint64{1010} << qint64{960} << 0 << qint64{1000};
    QTest::newRow("system clock set back 900 ms") << qint64{1010} << qint64{110} << 0 << 1000 - Pre;
    QTest::newRow("system clock set back 1.9 s") << qint64{1950} << qint64{50} << 0 << 1000 - Pre;
    QTest::newRow("system clock set back 2 s: the display follows")
        << qint64{2010} << qint64{10} << 1 << 1000 - Pre;
    QTest::newRow("system clock set back an hour")
        << qint64{1} << qint64{-3'600'000 + 400} << 1 << -3'600'000 + 1000 - Pre;
    QTest::newRow("system clock set forward a day")
        << qint64{1} << qint64{86'400'000 + 20} << 1 << 86'400'000 + 1000 - Pre;
}

void TestSecondTimer::fireDecides() {
    QFETCH(qint64, startedAt);
    QFETCH(qint64, firedAt);
    QFETCH(int, expectedTicks);
    QFETCH(qint64, expectedNextFire);
    QSignalSpy ticks(sut_.get(), &SecondTimer::tick);
    clock_.set(T0 + startedAt);
    sut_->start();
    clock_.set(T0 + firedAt);
    sut_->fire();
    QCOMPARE(ticks.count(), expectedTicks);
    if (expectedTicks == 1) {
        // The tick carries the second it stands for and the moment the timer read.
        QCOMPARE(ticks[0][0].toLongLong(), secondStartMs(T0 + firedAt));
        QCOMPARE(ticks[0][1].toLongLong(), T0 + firedAt);
    }
    QVERIFY(sut_->isArmed());
    QCOMPARE(firedAt + sut_->armedMs(), expectedNextFire);
}

// Following the armed delays, also with wakes that come a little early or late, every second
// gets one tick, none two, and each lands within a few milliseconds of its boundary.
void TestSecondTimer::steadyRhythmGivesOneTickPerSecond() {
    QList<qint64> tickedSeconds;
    connect(sut_.get(), &SecondTimer::tick, this, [&] {
        const qint64 now = clock_.msecsSinceEpoch() - T0;
        tickedSeconds.append(now / 1000);
        QVERIFY2(now % 1000 <= 12, qPrintable(QString::number(now)));
    });
    clock_.set(T0 + 400);
    sut_->start();
    // Jitter of each wake against the armed time, in ms; Early wakes before the boundary.
    constexpr int Early = -1;
    const int jitter[] = {0, 3, Early, 0, 7, Early, 0, 0, 12, -1};
    for (const int j : jitter) {
        const qsizetype before = tickedSeconds.size();
        // The wake before the boundary, then the one on it; an early one needs one more.
        for (int wake = 0; wake < 3 && tickedSeconds.size() == before; ++wake) {
            clock_.advance(sut_->armedMs() + (wake == 1 ? j : 0));
            sut_->fire();
        }
    }
    const QList<qint64> expected{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    QCOMPARE(tickedSeconds, expected);
}

void TestSecondTimer::longHandlerGetsOneImmediateTickThenRhythm() {
    QList<qint64> tickedAt;
    connect(sut_.get(), &SecondTimer::tick, this, [&] {
        tickedAt.append(clock_.msecsSinceEpoch() - T0);
        if (tickedAt.size() == 1)
            clock_.advance(3200); // the alarm sound plays
    });
    clock_.set(T0 + 1);
    sut_->start();
    clock_.set(T0 + 1001);
    sut_->fire();
    QCOMPARE(tickedAt, (QList<qint64>{1001}));
    QVERIFY(sut_->isArmed());
    QCOMPARE(sut_->armedMs(), 0);

    // The catch-up tick comes through the event loop, once.
    runEventLoopBriefly();
    QCOMPARE(tickedAt, (QList<qint64>{1001, 4201}));
    QVERIFY(sut_->isArmed());
    QCOMPARE(sut_->armedMs(), SecondTimer::msUntilNextWake(T0 + 4201));

    // Then the rhythm resumes on the boundaries.
    for (int wake = 0; wake < 4; ++wake) {
        clock_.advance(sut_->armedMs());
        sut_->fire();
    }
    QCOMPARE(tickedAt, (QList<qint64>{1001, 4201, 5000, 6000}));
}

void TestSecondTimer::stopStops() {
    QSignalSpy ticks(sut_.get(), &SecondTimer::tick);
    sut_->start();
    sut_->stop();
    QVERIFY(!sut_->isActive());
    QVERIFY(!sut_->isArmed());
    // A timeout already queued when stop() ran must not tick.
    clock_.advance(1001);
    sut_->fire();
    QCOMPARE(ticks.count(), 0);
    QVERIFY(!sut_->isArmed());
}

void TestSecondTimer::stopInsideHandlerIsNotUndone() {
    int ticks = 0;
    connect(sut_.get(), &SecondTimer::tick, this, [&] {
        ++ticks;
        clock_.advance(2000); // even a long handler must not bring a catch-up tick
        sut_->stop();
    });
    sut_->start();
    clock_.advance(1001);
    sut_->fire();
    QVERIFY(!sut_->isArmed());
    runEventLoopBriefly();
    QCOMPARE(ticks, 1);
    QVERIFY(!sut_->isActive());
}

void TestSecondTimer::restartInsideHandlerKeepsItsArming() {
    int ticks = 0;
    connect(sut_.get(), &SecondTimer::tick, this, [&] {
        ++ticks;
        clock_.advance(2300);
        sut_->stop();
        sut_->start(); // the restart counts the current second as shown
    });
    sut_->start();
    clock_.advance(1001);
    sut_->fire();
    runEventLoopBriefly();
    QCOMPARE(ticks, 1);
    QVERIFY(sut_->isActive());
    QCOMPARE(sut_->armedMs(), SecondTimer::msUntilNextWake(clock_.msecsSinceEpoch()));
}

// No wake before the boundary: the wait is armed for the boundary that follows the moment
// start() read the clock. The real clock moves on meanwhile, so the test takes it before and
// after and tries again when the two fall into different seconds.
void TestSecondTimer::onTheSystemClockTheWaitEndsAtTheBoundary() {
    if (!kernelGivesTimerFd())
        QSKIP("no timerfd here");
    override_.reset();
    QSignalSpy ticks(sut_.get(), &SecondTimer::tick);
    bool measured = false;
    for (int attempt = 0; attempt < 5 && !measured; ++attempt) {
        const qint64 before = systemClock().msecsSinceEpoch();
        sut_->start();
        const qint64 after = systemClock().msecsSinceEpoch();
        if (secondStartMs(before) != secondStartMs(after))
            continue;
        measured = true;
        QVERIFY(sut_->waitsOnKernelTimer());
        QVERIFY(sut_->isArmed());
        const qint64 boundary = secondStartMs(before) + 1000;
        QVERIFY2(sut_->armedMs() >= boundary - after && sut_->armedMs() <= boundary - before,
                 qPrintable(QString::number(sut_->armedMs())));
    }
    QVERIFY(measured);
    sut_->stop();
    QVERIFY(!sut_->isArmed());
    QVERIFY(!sut_->waitsOnKernelTimer());
    QCOMPARE(ticks.count(), 0);
}

// The kernel's timer can stand only for the system clock: once a test's clock is installed,
// the next arming is the QTimer's, computed from that clock.
void TestSecondTimer::aManualClockTakesOverFromTheSystemClock() {
    if (!kernelGivesTimerFd())
        QSKIP("no timerfd here");
    override_.reset();
    sut_->start();
    QVERIFY(sut_->waitsOnKernelTimer());
    override_.emplace(clock_);
    clock_.set(T0 + 1001);
    QSignalSpy ticks(sut_.get(), &SecondTimer::tick);
    sut_->fire();
    QCOMPARE(ticks.count(), 1);
    QVERIFY(!sut_->waitsOnKernelTimer());
    QVERIFY(sut_->isArmed());
    QCOMPARE(sut_->armedMs(), SecondTimer::msUntilNextWake(T0 + 1001));
}

QTEST_GUILESS_MAIN(TestSecondTimer)
#include "tst_secondtimer.moc"
