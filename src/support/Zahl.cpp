#include "support/Zahl.h"

#include <array>

namespace {

// Only ASCII digits count: the texts come from a tournament program's INI file and from
// keyboard input, where a full-width or Arabic-Indic digit is no digit of the syntax.
int DezimalZiffer(QChar c) {
    return c >= u'0' && c <= u'9' ? c.unicode() - u'0' : -1;
}

int HexZiffer(QChar c) {
    if (c >= u'0' && c <= u'9')
        return c.unicode() - u'0';
    if (c >= u'A' && c <= u'F')
        return c.unicode() - u'A' + 10;
    if (c >= u'a' && c <= u'f')
        return c.unicode() - u'a' + 10;
    return -1;
}

std::optional<qint32> HexLesen(QStringView ziffern) {
    if (ziffern.isEmpty())
        return std::nullopt;
    quint32 wert = 0;
    int signifikant = 0;
    for (const QChar c : ziffern) {
        const int ziffer = HexZiffer(c);
        if (ziffer < 0)
            return std::nullopt;
        if (signifikant > 0 || ziffer != 0) {
            if (++signifikant > 8)
                return std::nullopt;
        }
        wert = wert * 16 + static_cast<quint32>(ziffer);
    }
    // The pattern is taken as two's complement: "$FFFFFFFF" is -1.
    return static_cast<qint32>(wert);
}

std::optional<qint32> DezimalLesen(QStringView text) {
    bool negativ = false;
    if (!text.isEmpty() && (text.front() == u'+' || text.front() == u'-')) {
        negativ = text.front() == u'-';
        text = text.mid(1);
    }
    if (text.isEmpty())
        return std::nullopt;
    constexpr qint64 grenze = qint64(1) << 31;
    qint64 betrag = 0;
    for (const QChar c : text) {
        const int ziffer = DezimalZiffer(c);
        if (ziffer < 0)
            return std::nullopt;
        betrag = betrag * 10 + ziffer;
        if (betrag > grenze)
            return std::nullopt;
    }
    if (!negativ && betrag == grenze)
        return std::nullopt;
    return static_cast<qint32>(negativ ? -betrag : betrag);
}

} // namespace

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
    const QChar erstes = rest.front();
    if (erstes == u'$' || erstes == u'x' || erstes == u'X')
        return HexLesen(rest.mid(1));
    if (erstes == u'0' && rest.size() > 1 && (rest[1] == u'x' || rest[1] == u'X'))
        return HexLesen(rest.mid(2));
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
        quint32 wert = 0;
        for (const QChar c : rest)
            wert = wert * 16 + static_cast<quint32>(qMax(HexZiffer(c), 0));
        return static_cast<qint32>(wert);
    }
    case TBase::bBIN: {
        if (rest.size() > 32)
            return 0;
        quint32 wert = 0;
        for (const QChar c : rest)
            wert = wert * 2 + (c == u'1' ? 1u : 0u);
        return static_cast<qint32>(wert);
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
