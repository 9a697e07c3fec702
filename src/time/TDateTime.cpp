// SPDX-License-Identifier: GPL-3.0-or-later
#include "time/TDateTime.h"

#include <cmath>

DecodedTime DecodeTime(TDateTime value) {
    // Round first, then the magnitude: a negative duration decodes to the parts of its magnitude.
    const double rounded = std::round(value * static_cast<double>(MSecsPerDay));
    const qint64 msecs = static_cast<qint64>(std::fmod(std::fabs(rounded), MSecsPerDay));
    DecodedTime t;
    t.Std = static_cast<quint16>(msecs / 3'600'000);
    t.Min = static_cast<quint16>(msecs / 60'000 % 60);
    t.Sek = static_cast<quint16>(msecs % 60'000 / 1000);
    t.MSek = static_cast<quint16>(msecs % 1000);
    return t;
}

namespace {
// Days from 1970-01-01 to a date of the proleptic Gregorian calendar (H. Hinnant's algorithm).
qint64 daysFromCivil(qint64 y, unsigned m, unsigned d) {
    y -= m <= 2;
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<qint64>(doe) - 719468;
}
} // namespace

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec) {
    const qint64 days =
        daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) +
        DaysFrom1899To1970;
    const qint64 ms = ((static_cast<qint64>(hour) * 60 + minute) * 60 + second) * 1000 + msec;
    return static_cast<double>(days) + static_cast<double>(ms) / static_cast<double>(MSecsPerDay);
}
