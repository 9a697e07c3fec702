// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A timer aligned to the wall-clock second: it fires once per second of the clock, just after
// the boundary, and is re-armed from the current time at every tick, never by adding 1000 ms.
// So no second is skipped or doubled. A handler that runs across a boundary (a long alarm
// sound) is followed by one tick at once, then the rhythm resumes.

#include "base/FileDescriptor.h"

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

class SecondTimer : public QObject {
    Q_OBJECT
public:
    explicit SecondTimer(QObject* parent = nullptr);
    ~SecondTimer() override;
    SecondTimer(const SecondTimer&) = delete;
    SecondTimer& operator=(const SecondTimer&) = delete;

    // Arms for the next boundary of currentClock(). The second that is running now counts as
    // already shown: whoever starts the timer shows the time itself.
    void start();
    void stop();
    bool isActive() const { return running_; }

    // Only for the wait on a QTimer: a long one ends this much before the boundary and is
    // followed by a short one, since Linux lets a poll run late by a thousandth of its length,
    // a millisecond for a second, but a short wait is precise. The wait on the kernel's timer of
    // the system clock ends at the boundary itself and needs no such second wake.
    static constexpr int PreWakeMs = 20;

    // Milliseconds from nowMs (since the epoch) until the next second boundary: 1 to 1000. The
    // clock reads whole milliseconds, cut off, so a wait computed from it ends up to a
    // millisecond after the boundary, never before it.
    static int msUntilNextTick(qint64 nowMs);
    // The delay a QTimer wait is armed with at nowMs: msUntilNextTick, less PreWakeMs when long.
    static int msUntilNextWake(qint64 nowMs);

    // The delay the timer is armed with now (0 for the catch-up tick after a long handler);
    // meaningful only while it is armed.
    int armedMs() const { return armedMs_; }
    bool isArmed() const { return timer_.isActive() || kernelArmed_; }
    // Whether the pending wait is the kernel's timer on the system clock (a timerfd aimed at
    // the boundary, woken at once when the clock is set) rather than the QTimer. It is whenever
    // the current clock is the system clock and the kernel gave the program such a timer.
    bool waitsOnKernelTimer() const { return kernelArmed_; }

    // What the timer does when it fires: tick if the clock is in a second not ticked yet, then
    // re-arm. Public so that tests can fire it at a time they set on a ManualClock.
    void fire();

signals:
    // A second not ticked yet has begun. secondMs is its start and readMs the moment in it at
    // which the timer read the clock (both in milliseconds since the epoch): the one reading of
    // the clock a tick makes, so that whoever handles it shows that very second.
    void tick(qint64 secondMs, qint64 readMs);

private:
    void arm(qint64 nowMs);
    bool armKernelTimer(qint64 nowMs);
    void disarm();
    void onKernelTimer();

    QTimer timer_;
    // None when the kernel gave none: then every wait is on the QTimer. Declared before the
    // notifier, so that the notifier lets go of it before it is closed.
    FileDescriptor timerFd_;
    QSocketNotifier notifier_{QSocketNotifier::Read};
    bool kernelArmed_ = false;
    int armedMs_ = 0;
    bool running_ = false;
    qint64 lastSecond_ = 0;
};
