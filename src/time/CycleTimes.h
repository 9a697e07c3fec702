// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The arithmetic of the clock's cycles, apart from any window: the moments a cycle fixes from
// the durations entered, the local time the cycles run on, and the test by which a tick gives
// its signals. TfrmClock holds the clock state and calls these.

#include "time/TDateTime.h"

#include <QChar>
#include <QString>

// A duration entered in the window; entries are stored truncated to 16 bits (-5 is 65531).
struct ZeitTyp {
    quint16 Std = 0;
    quint16 Min = 0;
    quint16 Sek = 0;
};

// The text a duration is read from: hours, minutes and seconds in decimal between two
// separators ("0:7:0"; "0:65531:0" for minutes held from a typed -5).
QString durationText(const ZeitTyp& duration, QChar separator);

// `from` plus a duration read as a time of day, as the cycle's moments are fixed. A duration
// that is no time of day (24 hours or more, 60 minutes or seconds or more) throws EConvertError
// "'0:75:0' ist keine gültige Uhrzeit".
TDateTime addDuration(TDateTime from, const ZeitTyp& duration, QChar separator);

// An instant as local time with the given offset from UTC. The cycles keep the offset of the
// moment the window opened, so a change to or from daylight saving time neither stretches nor
// cuts a round.
TDateTime cycleDateTime(qint64 msecsSinceEpoch, qint64 utcOffsetMs);

// Whole milliseconds from one moment to another: exact where a comparison of the two doubles
// (days of about 46,000 with a fraction) is not.
qint64 msBetween(TDateTime from, TDateTime to);

// Whether a tick falls in the second of a signal's moment: hours, minutes and seconds of their
// times of day, both decoded with the same millisecond rounding, are equal. Whole days are not
// compared, and whether the moment is set at all (greater than 0) is the caller's test.
bool sameSecondOfDay(TDateTime tick, TDateTime moment);
