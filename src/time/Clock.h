// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one source of the current time. The program reads the system's real time; tests and
// benchmarks install a ManualClock and move it, so nothing ever sleeps to let time pass.

#include "time/TDateTime.h"

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds since 1970-01-01T00:00:00 UTC.
    virtual qint64 msecsSinceEpoch() const = 0;
};

// The clock Now() reads: the real one unless a ClockOverride is alive.
const Clock& currentClock();

// The real one: the system's CLOCK_REALTIME. Who can wait on the kernel's own clock (a timerfd)
// may do so only while this is the current clock.
const Clock& systemClock();

// The current local date and time, with milliseconds, in the time zone of the process (TZ).
TDateTime Now();

// The start of the second an instant falls in, in milliseconds; before 1970 too.
inline qint64 secondStartMs(qint64 msecsSinceEpoch) {
    return msecsSinceEpoch - (msecsSinceEpoch % 1000 + 1000) % 1000;
}

// The local TDateTime of an instant.
TDateTime localDateTime(qint64 msecsSinceEpoch);

// The offset of local time from UTC at an instant, in milliseconds (3'600'000 for CET).
qint64 utcOffsetMs(qint64 msecsSinceEpoch);

class ManualClock final : public Clock {
public:
    explicit ManualClock(qint64 msecsSinceEpoch = 0) : msecs_(msecsSinceEpoch) {}
    qint64 msecsSinceEpoch() const override { return msecs_; }
    void set(qint64 msecsSinceEpoch) { msecs_ = msecsSinceEpoch; }
    void advance(qint64 msecs) { msecs_ += msecs; }

private:
    qint64 msecs_;
};

// Installs a clock for Now() for its lifetime (tests, benchmarks).
class ClockOverride {
public:
    explicit ClockOverride(const Clock& clock);
    ~ClockOverride();
    ClockOverride(const ClockOverride&) = delete;
    ClockOverride& operator=(const ClockOverride&) = delete;

private:
    const Clock* previous_;
};
