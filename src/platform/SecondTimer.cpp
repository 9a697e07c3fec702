#include "platform/SecondTimer.h"

#include "platform/Clock.h"

#include <QPointer>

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
}

int SecondTimer::msUntilNextTick(qint64 nowMs) {
    const qint64 next = (secondOf(nowMs) + 1) * 1000 + OffsetMs;
    return static_cast<int>(next - nowMs);
}

void SecondTimer::start() {
    const qint64 now = currentClock().msecsSinceEpoch();
    running_ = true;
    lastSecond_ = secondOf(now);
    arm(now);
}

void SecondTimer::stop() {
    running_ = false;
    timer_.stop();
}

void SecondTimer::fire() {
    if (!running_)
        return;
    // A direct call (a test) finds the timer still pending; only this fire may re-arm it.
    timer_.stop();
    const qint64 now = currentClock().msecsSinceEpoch();
    const qint64 second = secondOf(now);
    // A wake before the boundary (the planned one, or the millisecond timer being a little
    // early) is in the second that had its tick. Any other second counts as new, also one before
    // the last: when the system clock is set back, waiting for the old second to come round again
    // would stop the display for as long.
    if (second == lastSecond_) {
        arm(now);
        return;
    }
    lastSecond_ = second;

    const QPointer<SecondTimer> self(this);
    emit tick();
    // A handler may have stopped the timer or deleted it (deleteLater is the safe way; the
    // guard covers the rest). One that restarted it has marked its second as ticked, so the
    // arming below agrees with its own.
    if (!self || !running_)
        return;

    const qint64 after = currentClock().msecsSinceEpoch();
    if (secondOf(after) != lastSecond_) {
        // The handler ran across a boundary (an alarm sound): tick once at once, but through
        // the event loop, so that the window repaints and input is handled in between.
        timer_.start(0);
        return;
    }
    arm(after);
}

int SecondTimer::msUntilNextWake(qint64 nowMs) {
    const int toTick = msUntilNextTick(nowMs);
    return toTick > 2 * PreWakeMs ? toTick - PreWakeMs : toTick;
}

// The wake before the boundary finds the clock still in the ticked second and re-arms without
// a tick, as any early wake does.
void SecondTimer::arm(qint64 nowMs) {
    timer_.start(msUntilNextWake(nowMs));
}
