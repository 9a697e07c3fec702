#pragma once
// TDateTime: a moment or a duration as a count of days. The whole part counts days since
// 30 December 1899, the fraction is the time of day. Durations add to moments by plain addition.

#include <QtGlobal>

using TDateTime = double;

inline constexpr qint64 MSecsPerDay = 86'400'000;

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
