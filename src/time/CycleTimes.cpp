// SPDX-License-Identifier: GPL-3.0-or-later
#include "time/CycleTimes.h"

#include "time/TimeOfDay.h"

QString durationText(const ZeitTyp& duration, QChar separator) {
    return QString::number(duration.Std) + separator + QString::number(duration.Min) + separator +
           QString::number(duration.Sek);
}

TDateTime addDuration(TDateTime from, const ZeitTyp& duration, QChar separator) {
    // Read through the text, like any time of day: the text names the value that is refused.
    return from + StrToTime(durationText(duration, separator), separator);
}

TDateTime cycleDateTime(qint64 msecsSinceEpoch, qint64 utcOffsetMs) {
    return static_cast<double>(msecsSinceEpoch + utcOffsetMs) / MSecsPerDay +
           static_cast<double>(DaysFrom1899To1970);
}

qint64 msBetween(TDateTime from, TDateTime to) {
    return qRound64((to - from) * MSecsPerDay);
}

bool sameSecondOfDay(TDateTime tick, TDateTime moment) {
    const DecodedTime t = DecodeTime(tick);
    const DecodedTime m = DecodeTime(moment);
    return t.Std == m.Std && t.Min == m.Min && t.Sek == m.Sek;
}
