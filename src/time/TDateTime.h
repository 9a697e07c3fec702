// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// TDateTime: a moment or a duration as a count of days. The whole part counts days since
// 30 December 1899, the fraction is the time of day. Durations add to moments by plain addition.

#include <QtGlobal>

using TDateTime = double;

inline constexpr qint64 MSecsPerDay = 86'400'000;
// Day 0 is 1899-12-30; the Unix epoch, 1970-01-01, is day 25569.
inline constexpr qint64 DaysFrom1899To1970 = 25569;

struct DecodedTime {
    quint16 Std = 0;  // hours
    quint16 Min = 0;  // minutes
    quint16 Sek = 0;  // seconds
    quint16 MSek = 0; // milliseconds
};

// Rounds to whole milliseconds, takes the magnitude of a negative value and keeps the time of
// day only, so whole days are dropped.
DecodedTime DecodeTime(TDateTime value);

// The TDateTime of a local calendar date and time of day.
TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec);
