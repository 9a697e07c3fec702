// Fuzzes the reading of numbers from text: the whole-number syntax, ZahlAusText and the numeric
// edit field's reading in each notation. Beyond the sanitizers' checks, every text that reads
// must denote the number it gives, judged by std::from_chars on the text's UTF-8 bytes, and
// every value must read back from the text written for it.

#include "support/Zahl.h"

#include <QByteArray>
#include <QString>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

namespace {

[[noreturn]] void falsch(const char* was, const QString& text) {
    std::fprintf(stderr, "%s: \"%s\"\n", was, text.toUtf8().constData());
    std::abort();
}

template <typename T> std::optional<T> ganz(std::string_view s, int basis) {
    T wert{};
    const auto [ende, fehler] = std::from_chars(s.data(), s.data() + s.size(), wert, basis);
    if (fehler != std::errc{} || ende != s.data() + s.size())
        return std::nullopt;
    return wert;
}

std::optional<qint32> hexMuster(std::string_view ziffern) {
    // from_chars takes no prefix and no sign for an unsigned type: bare digits only.
    const std::optional<std::uint64_t> wert = ganz<std::uint64_t>(ziffern, 16);
    if (!wert || *wert > 0xFFFFFFFFu)
        return std::nullopt;
    return static_cast<qint32>(static_cast<std::uint32_t>(*wert));
}

// The whole-number syntax, judged independently.
std::optional<qint32> erwartet(std::string_view s) {
    const std::size_t anfang = s.find_first_not_of(' ');
    if (anfang == std::string_view::npos)
        return std::nullopt;
    s.remove_prefix(anfang);
    if (s.front() == '$' || s.front() == 'x' || s.front() == 'X')
        return hexMuster(s.substr(1));
    if (s.size() > 1 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X'))
        return hexMuster(s.substr(2));
    if (s.front() == '+') {
        s.remove_prefix(1);
        if (s.empty() || s.front() < '0' || s.front() > '9')
            return std::nullopt;
    }
    const std::optional<std::int64_t> wert = ganz<std::int64_t>(s, 10);
    if (!wert || *wert < INT32_MIN || *wert > INT32_MAX)
        return std::nullopt;
    return static_cast<qint32>(*wert);
}

std::string_view ohneNullen(std::string_view s) {
    while (s.size() > 1 && s.front() == '0')
        s.remove_prefix(1);
    return s;
}

void pruefen(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    const std::string_view bytes(utf8.constData(), std::size_t(utf8.size()));

    if (GanzzahlLesen(text) != erwartet(bytes))
        falsch("GanzzahlLesen", text);

    std::string_view getrimmt = bytes;
    while (!getrimmt.empty() && (getrimmt.front() == ' ' || getrimmt.front() == '\t'))
        getrimmt.remove_prefix(1);
    while (!getrimmt.empty() && (getrimmt.back() == ' ' || getrimmt.back() == '\t'))
        getrimmt.remove_suffix(1);
    if (ZahlAusText(text) != (getrimmt.empty() ? 0 : erwartet(getrimmt).value_or(0)))
        falsch("ZahlAusText", text);

    const std::string_view rest = ohneNullen(bytes);
    const std::optional<qint32> dez = MultiBaseLesen(text, TBase::bDEC);
    if (dez != (bytes.empty() ? std::optional<qint32>(0) : erwartet(rest)))
        falsch("MultiBaseLesen decimal", text);

    const std::optional<qint32> hex = MultiBaseLesen(text, TBase::bHEX);
    const std::optional<qint32> bin = MultiBaseLesen(text, TBase::bBIN);
    if (!hex || !bin)
        falsch("hexadecimal or binary reading failed", text);
    // A rest of nothing but digits of the notation, short enough, is the plain number.
    if (rest.size() <= 8 && rest.find_first_not_of("0123456789ABCDEFabcdef") == rest.npos &&
        !rest.empty() && hex != hexMuster(rest))
        falsch("MultiBaseLesen hexadecimal", text);
    if (rest.size() <= 32 && rest.find_first_not_of("01") == rest.npos && !rest.empty()) {
        const std::optional<std::uint64_t> b = ganz<std::uint64_t>(rest, 2);
        if (!b || *bin != static_cast<qint32>(static_cast<std::uint32_t>(*b)))
            falsch("MultiBaseLesen binary", text);
    }

    for (const TBase base : {TBase::bDEC, TBase::bHEX, TBase::bBIN}) {
        const std::optional<qint32> wert = MultiBaseLesen(text, base);
        if (wert && MultiBaseLesen(MultiBaseText(*wert, base), base) != wert)
            falsch("written value does not read back", text);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto* zeichen = reinterpret_cast<const char*>(data);
    const auto n = static_cast<qsizetype>(size);
    pruefen(QString::fromLatin1(zeichen, n));
    pruefen(QString::fromUtf8(zeichen, n));
    // Raw UTF-16, unpaired surrogates included; copied, as the bytes need not be aligned.
    QString utf16(n / 2, Qt::Uninitialized);
    std::memcpy(utf16.data(), data, std::size_t(n / 2) * sizeof(QChar));
    pruefen(utf16);
    return 0;
}
