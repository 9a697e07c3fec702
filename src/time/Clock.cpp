// SPDX-License-Identifier: GPL-3.0-or-later
#include "time/Clock.h"

#include <ctime>

namespace {
class SystemClock final : public Clock {
public:
    qint64 msecsSinceEpoch() const override {
        timespec ts{};
        clock_gettime(CLOCK_REALTIME, &ts);
        return static_cast<qint64>(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
    }
};

const SystemClock realClock;
const Clock* installed = &realClock;
} // namespace

const Clock& currentClock() {
    return *installed;
}

const Clock& systemClock() {
    return realClock;
}

TDateTime localDateTime(qint64 msecsSinceEpoch) {
    const qint64 second = secondStartMs(msecsSinceEpoch);
    const qint64 ms = msecsSinceEpoch - second;
    const time_t t = static_cast<time_t>(second / 1000);
    tm local{};
    localtime_r(&t, &local);
    return EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                          local.tm_min, local.tm_sec, static_cast<int>(ms));
}

qint64 utcOffsetMs(qint64 msecsSinceEpoch) {
    const time_t t = static_cast<time_t>(msecsSinceEpoch / 1000);
    tm local{};
    localtime_r(&t, &local);
    return static_cast<qint64>(local.tm_gmtoff) * 1000;
}

TDateTime Now() {
    return localDateTime(installed->msecsSinceEpoch());
}

ClockOverride::ClockOverride(const Clock& clock) : previous_(installed) {
    installed = &clock;
}

ClockOverride::~ClockOverride() {
    installed = previous_;
}
