#pragma once
// Text helpers for numbers.

#include <QString>
#include <QStringView>

#include <optional>

// The decimal text of `value`, filled on the left with "0" to at least `width` characters
// (7, 2 gives "07"; 123 stays "123").
QString ZahlMitNullen(qint64 value, int width);

// The decimal text of a whole number, without blanks (7 gives "7", 65531 gives "65531").
QString ZahlAlsText(qint64 value);

// The whole-number text syntax: leading blanks (spaces only), then an optional sign and decimal
// digits from -2147483648 to 2147483647, or one of "$", "x", "X", "0x", "0X" and hexadecimal
// digits with at most eight significant, taken as a 32-bit pattern. Nothing may follow.
// Gives nullopt for a text that does not read.
std::optional<qint32> GanzzahlLesen(QStringView text);

// Trims blanks and tabs from both ends; empty gives 0; otherwise reads by the whole-number
// syntax, and a text that does not read gives 0.
qint32 ZahlAusText(QStringView text);
