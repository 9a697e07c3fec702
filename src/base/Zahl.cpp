// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/Zahl.h"

#include <array>

namespace {

// Only ASCII digits count: the texts come from a tournament program's INI file and from
// keyboard input, where a full-width or Arabic-Indic digit is no digit of the syntax.
int decimalDigit(QChar c) {
    return c >= u'0' && c <= u'9' ? c.unicode() - u'0' : -1;
}

int hexDigit(QChar c) {
    if (c >= u'0' && c <= u'9')
        return c.unicode() - u'0';
    if (c >= u'A' && c <= u'F')
        return c.unicode() - u'A' + 10;
    if (c >= u'a' && c <= u'f')
        return c.unicode() - u'a' + 10;
    return -1;
}

std::optional<qint32> readHex(QStringView digits) {
    if (digits.isEmpty())
        return std::nullopt;
    quint32 pattern = 0;
    int significant = 0;
    for (const QChar c : digits) {
        const int digit = hexDigit(c);
        if (digit < 0)
            return std::nullopt;
        if (significant > 0 || digit != 0) {
            if (++significant > 8)
                return std::nullopt;
        }
        pattern = pattern * 16 + static_cast<quint32>(digit);
    }
    // The pattern is taken as two's complement: "$FFFFFFFF" is -1.
    return static_cast<qint32>(pattern);
}

} // namespace

std::optional<qint32> DezimalLesen(QStringView text) {
    bool negative = false;
    if (!text.isEmpty() && (text.front() == u'+' || text.front() == u'-')) {
        negative = text.front() == u'-';
        text = text.mid(1);
    }
    if (text.isEmpty())
        return std::nullopt;
    constexpr qint64 limit = qint64(1) << 31;
    qint64 magnitude = 0;
    for (const QChar c : text) {
        const int digit = decimalDigit(c);
        if (digit < 0)
            return std::nullopt;
        magnitude = magnitude * 10 + digit;
        if (magnitude > limit)
            return std::nullopt;
    }
    if (!negative && magnitude == limit)
        return std::nullopt;
    return static_cast<qint32>(negative ? -magnitude : magnitude);
}

QString ZahlMitNullen(qint64 value, int width) {
    // The clock writes "00" to "99" six times a second: those come from a table, shared, so
    // that a tick allocates nothing.
    static const std::array<QString, 100> zweistellig = [] {
        std::array<QString, 100> texts;
        for (int i = 0; i < 100; ++i)
            texts[static_cast<size_t>(i)] = QString::number(i).rightJustified(2, u'0');
        return texts;
    }();
    if (width == 2 && value >= 0 && value < 100)
        return zweistellig[static_cast<size_t>(value)];
    return QString::number(value).rightJustified(width, u'0');
}

QString ZahlAlsText(qint64 value) {
    return QString::number(value);
}

std::optional<qint32> GanzzahlLesen(QStringView text) {
    qsizetype i = 0;
    while (i < text.size() && text[i] == u' ')
        ++i;
    const QStringView rest = text.mid(i);
    if (rest.isEmpty())
        return std::nullopt;
    const QChar first = rest.front();
    if (first == u'$' || first == u'x' || first == u'X')
        return readHex(rest.mid(1));
    if (first == u'0' && rest.size() > 1 && (rest[1] == u'x' || rest[1] == u'X'))
        return readHex(rest.mid(2));
    return DezimalLesen(rest);
}

qint32 ZahlAusText(QStringView text) {
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (!text.isEmpty() && blank(text.front()))
        text = text.mid(1);
    while (!text.isEmpty() && blank(text.back()))
        text.chop(1);
    if (text.isEmpty())
        return 0;
    return GanzzahlLesen(text).value_or(0);
}

QStringView OhneFuehrendeNullen(QStringView text) {
    // The last character always stays, so that "000" counts as "0".
    qsizetype i = 0;
    while (i + 1 < text.size() && text[i] == u'0')
        ++i;
    return text.mid(i);
}

std::optional<qint32> MultiBaseLesen(QStringView text, TBase base) {
    if (text.isEmpty())
        return 0;
    const QStringView rest = OhneFuehrendeNullen(text);
    switch (base) {
    case TBase::bDEC:
        return GanzzahlLesen(rest);
    case TBase::bHEX: {
        if (rest.size() > 8)
            return 0;
        quint32 pattern = 0;
        for (const QChar c : rest)
            pattern = pattern * 16 + static_cast<quint32>(qMax(hexDigit(c), 0));
        return static_cast<qint32>(pattern);
    }
    case TBase::bBIN: {
        if (rest.size() > 32)
            return 0;
        quint32 pattern = 0;
        for (const QChar c : rest)
            pattern = pattern * 2 + (c == u'1' ? 1u : 0u);
        return static_cast<qint32>(pattern);
    }
    }
    return 0;
}

QString MultiBaseText(qint32 value, TBase base) {
    const auto muster = static_cast<quint32>(value);
    switch (base) {
    case TBase::bHEX:
        return QString::number(muster, 16).toUpper().rightJustified(8, u'0');
    case TBase::bBIN:
        return QString::number(muster, 2).rightJustified(32, u'0');
    case TBase::bDEC:
        break;
    }
    return QString::number(value);
}
