// SPDX-License-Identifier: GPL-3.0-or-later
#include "time/SecondTimer.h"

#include "time/Clock.h"

#include <QPointer>

#include <cerrno>
#include <cstdint>
#include <sys/timerfd.h>
#include <unistd.h>

namespace {
// Also for a clock before 1970 (a test's ManualClock).
qint64 secondOf(qint64 ms) {
    return secondStartMs(ms) / 1000;
}
} // namespace

SecondTimer::SecondTimer(QObject* parent) : QObject(parent) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &SecondTimer::fire);

    // A timerfd ends its wait with only the thread's timer slack (50 µs), where a poll of a
    // second may overrun by a millisecond: one wake a second is enough. Where the kernel does
    // not give one (a sandbox), the QTimer serves alone.
    timerFd_.reset(timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC));
    if (timerFd_.valid()) {
        notifier_.setSocket(timerFd_.get());
        connect(&notifier_, &QSocketNotifier::activated, this, &SecondTimer::onKernelTimer);
        notifier_.setEnabled(true);
    }
}

SecondTimer::~SecondTimer() = default;

int SecondTimer::msUntilNextTick(qint64 nowMs) {
    const qint64 next = (secondOf(nowMs) + 1) * 1000;
    return static_cast<int>(next - nowMs);
}

void SecondTimer::start() {
    const qint64 now = currentClock().msecsSinceEpoch();
    running_ = true;
    lastSecond_ = secondOf(now);
    disarm();
    arm(now);
}

void SecondTimer::stop() {
    running_ = false;
    disarm();
}

void SecondTimer::fire() {
    if (!running_)
        return;
    // A direct call (a test) finds the timer still pending; only this fire may re-arm it.
    disarm();
    const qint64 now = currentClock().msecsSinceEpoch();
    const qint64 second = secondOf(now);
    // A wake before the boundary (the planned one of the QTimer, or a timer being a little
    // early) is in the second that had its tick. So is a wake in the second before it: the
    // system clock set back a little (a time service stepping it by milliseconds, which wakes
    // the kernel timer at once) must not show that second again, nor let the tick see the period
    // end twice; the display holds until the clock has caught up. Any other second counts as
    // new, also one further back: when the clock is set back by more, waiting for the old second
    // to come round again would stop the display for as long.
    if (second == lastSecond_ || second == lastSecond_ - 1) {
        arm(now);
        return;
    }
    lastSecond_ = second;

    const QPointer<SecondTimer> self(this);
    emit tick(second * 1000, now);
    // A handler may have stopped the timer or deleted it (deleteLater is the safe way; the
    // guard covers the rest). One that restarted it has marked its second as ticked, so the
    // arming below agrees with its own.
    if (!self || !running_)
        return;

    const qint64 after = currentClock().msecsSinceEpoch();
    if (secondOf(after) != lastSecond_) {
        // The handler ran across a boundary (an alarm sound): tick once at once, but through
        // the event loop, so that the window repaints and input is handled in between.
        disarm();
        armedMs_ = 0;
        timer_.start(0);
        return;
    }
    disarm();
    arm(after);
}

int SecondTimer::msUntilNextWake(qint64 nowMs) {
    const int toTick = msUntilNextTick(nowMs);
    return toTick > 2 * PreWakeMs ? toTick - PreWakeMs : toTick;
}

// The QTimer's wake before the boundary finds the clock still in the ticked second and re-arms
// without a tick, as any early wake does.
void SecondTimer::arm(qint64 nowMs) {
    if (armKernelTimer(nowMs))
        return;
    armedMs_ = msUntilNextWake(nowMs);
    timer_.start(armedMs_);
}

// Aimed at the boundary on the system clock itself, so that a slewed clock moves the wait with
// it, and cancelled when the clock is set, so that a step wakes the timer at once.
bool SecondTimer::armKernelTimer(qint64 nowMs) {
    if (!timerFd_.valid() || &currentClock() != &systemClock())
        return false;
    // A step of the clock between reading it and arming goes unseen by the cancellation, which
    // counts from the arming: a step back would leave the wait aimed far ahead. So the clock is
    // read again after arming, and the wait aimed anew when it is more than a second off.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int delay = msUntilNextTick(nowMs);
        const qint64 due = nowMs + delay;
        itimerspec expiry{};
        expiry.it_value.tv_sec = static_cast<time_t>(due / 1000);
        expiry.it_value.tv_nsec = static_cast<long>(due % 1000) * 1'000'000;
        if (timerfd_settime(timerFd_.get(), TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &expiry,
                            nullptr) != 0)
            return false;
        kernelArmed_ = true;
        armedMs_ = delay;
        const qint64 check = currentClock().msecsSinceEpoch();
        if (check + 1000 >= due)
            return true;
        nowMs = check;
    }
    return true;
}

void SecondTimer::disarm() {
    timer_.stop();
    if (kernelArmed_) {
        const itimerspec off{};
        timerfd_settime(timerFd_.get(), 0, &off, nullptr);
        kernelArmed_ = false;
    }
}

// The timerfd is readable when its time has come (the count of expiries) and when the clock was
// set while it waited (ECANCELED). Either way it is read, so that it is not readable again, and
// the clock decides: a new second ticks, else the wait is aimed at the boundary anew.
void SecondTimer::onKernelTimer() {
    std::uint64_t expiries = 0;
    const ssize_t n = ::read(timerFd_.get(), &expiries, sizeof expiries);
    if (n < 0 && errno == EAGAIN)
        return; // already read, or disarmed since it became readable
    // An expiry ends the one-shot wait; a cancellation leaves it aimed at the old time, and
    // fire() takes it down before aiming anew.
    if (n == static_cast<ssize_t>(sizeof expiries))
        kernelArmed_ = false;
    fire();
}
