// SPDX-License-Identifier: GPL-3.0-or-later
#include "time/TimeOfDay.h"

#include "base/Errors.h"
#include "time/TDateTime.h"

#include <QLocale>

QChar timeSeparatorOf(const QLocale& locale) {
    // The character after the hour field: "HH:mm:ss" gives ':', Finnish "H.mm.ss" gives '.'.
    const QString format = locale.timeFormat(QLocale::LongFormat);
    qsizetype hour = 0;
    while (hour < format.size() && format[hour] != u'h' && format[hour] != u'H')
        ++hour;
    qsizetype after = hour;
    while (after < format.size() && (format[after] == u'h' || format[after] == u'H'))
        ++after;
    if (after >= format.size())
        return u':';
    const QChar sep = format[after];
    if (sep.isLetterOrNumber() || sep == u'\'')
        return u':';
    // A separator longer than one character (" h " and the like) also falls back to ':'.
    if (after + 1 < format.size() && format[after + 1] != u'm' && format[after + 1] != u'M')
        return u':';
    return sep;
}

namespace {
// One part: one or more decimal digits, at most `max`. Advances `pos`.
bool readPart(const QString& text, qsizetype& pos, int max, int& value) {
    const qsizetype start = pos;
    qint64 v = 0;
    while (pos < text.size() && text[pos] >= u'0' && text[pos] <= u'9') {
        v = v * 10 + (text[pos].unicode() - u'0');
        if (v > max)
            return false;
        ++pos;
    }
    value = static_cast<int>(v);
    return pos > start;
}
} // namespace

double StrToTime(const QString& text, QChar separator) {
    qsizetype pos = 0;
    int h = 0, m = 0, s = 0;
    const bool ok = readPart(text, pos, 23, h) && pos < text.size() && text[pos++] == separator &&
                    readPart(text, pos, 59, m) && pos < text.size() && text[pos++] == separator &&
                    readPart(text, pos, 59, s) && pos == text.size();
    if (!ok)
        throw EConvertError(u'\'' + text + QStringLiteral("' ist keine gültige Uhrzeit"));
    const qint64 ms = ((static_cast<qint64>(h) * 60 + m) * 60 + s) * 1000;
    return static_cast<double>(ms) / static_cast<double>(MSecsPerDay);
}
