// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reading a time-of-day text such as "0:7:0" and the locale's time separator.

#include <QChar>
#include <QString>

class QLocale;

// The one-character time separator of a locale: the character that follows the hour field in
// its time format (":" for "HH:mm:ss", "." for "H.mm.ss"); ":" when there is none.
QChar timeSeparatorOf(const QLocale& locale);

// Reads hours, minutes and seconds (each one or more decimal digits; 0-23, 0-59, 0-59) separated
// by `separator`, the whole text used up, as a fraction of a day. Anything else throws
// EConvertError "'<text>' ist keine gültige Uhrzeit".
double StrToTime(const QString& text, QChar separator);
