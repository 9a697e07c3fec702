// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Text helpers for numbers: the whole-number text syntax shared by every place that reads a
// number from text, and the conversions of the numeric edit field's three notations (kept here,
// free of widgets, so that they can be tested and fuzzed without a display).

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

// A decimal 32-bit integer and nothing else: an optional sign and decimal digits from
// -2147483648 to 2147483647, no blanks, no other notation (a registry DWORD kept as text).
// Gives nullopt for any other text.
std::optional<qint32> DezimalLesen(QStringView text);

// Trims blanks and tabs from both ends; empty gives 0; otherwise reads by the whole-number
// syntax, and a text that does not read gives 0.
qint32 ZahlAusText(QStringView text);

// The notation of a numeric edit field, held in one byte.
enum class TBase : quint8 { bDEC = 0, bHEX = 1, bBIN = 2 };

// The text with its leading "0" characters removed; a text of nothing but zeros keeps one "0",
// an empty text stays empty. The decimal conversion error names this rest.
QStringView OhneFuehrendeNullen(QStringView text);

// The numeric edit field's reading of its text: empty gives 0; the leading zeros are removed;
// decimal reads the rest by the whole-number syntax (nullopt when it does not read); hexadecimal
// and binary never fail: a character that is no digit of the notation counts as 0, and more than
// 8 (hexadecimal) or 32 (binary) characters left give 0.
std::optional<qint32> MultiBaseLesen(QStringView text, TBase base);

// The numeric edit field's text of a value: shortest decimal with "-" for a negative number,
// or the 32-bit pattern as exactly 8 upper-case hexadecimal or 32 binary digits.
QString MultiBaseText(qint32 value, TBase base);
