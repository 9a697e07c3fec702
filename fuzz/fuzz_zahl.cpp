// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzzes the reading of numbers from text: the whole-number syntax, ZahlAusText and the numeric
// edit field's reading in each notation. Beyond the sanitizers' checks, every text that reads
// must denote the number it gives, judged by std::from_chars on the text's UTF-8 bytes, and
// every value must read back from the text written for it.

#include "base/Zahl.h"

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

[[noreturn]] void fail(const char* what, const QString& text) {
    std::fprintf(stderr, "%s: \"%s\"\n", what, text.toUtf8().constData());
    std::abort();
}

template <typename T> std::optional<T> parseWhole(std::string_view s, int radix) {
    T value{};
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value, radix);
    if (error != std::errc{} || end != s.data() + s.size())
        return std::nullopt;
    return value;
}

std::optional<qint32> hexPattern(std::string_view digits) {
    // from_chars takes no prefix and no sign for an unsigned type: bare digits only.
    const std::optional<std::uint64_t> value = parseWhole<std::uint64_t>(digits, 16);
    if (!value || *value > 0xFFFFFFFFu)
        return std::nullopt;
    return static_cast<qint32>(static_cast<std::uint32_t>(*value));
}

// The whole-number syntax, judged independently.
std::optional<qint32> expectedWhole(std::string_view s) {
    const std::size_t first = s.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return std::nullopt;
    s.remove_prefix(first);
    if (s.front() == '$' || s.front() == 'x' || s.front() == 'X')
        return hexPattern(s.substr(1));
    if (s.size() > 1 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X'))
        return hexPattern(s.substr(2));
    if (s.front() == '+') {
        s.remove_prefix(1);
        if (s.empty() || s.front() < '0' || s.front() > '9')
            return std::nullopt;
    }
    const std::optional<std::int64_t> value = parseWhole<std::int64_t>(s, 10);
    if (!value || *value < INT32_MIN || *value > INT32_MAX)
        return std::nullopt;
    return static_cast<qint32>(*value);
}

std::string_view withoutLeadingZeros(std::string_view s) {
    while (s.size() > 1 && s.front() == '0')
        s.remove_prefix(1);
    return s;
}

void check(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    const std::string_view bytes(utf8.constData(), std::size_t(utf8.size()));

    if (GanzzahlLesen(text) != expectedWhole(bytes))
        fail("GanzzahlLesen", text);

    std::string_view trimmed = bytes;
    while (!trimmed.empty() && (trimmed.front() == ' ' || trimmed.front() == '\t'))
        trimmed.remove_prefix(1);
    while (!trimmed.empty() && (trimmed.back() == ' ' || trimmed.back() == '\t'))
        trimmed.remove_suffix(1);
    if (ZahlAusText(text) != (trimmed.empty() ? 0 : expectedWhole(trimmed).value_or(0)))
        fail("ZahlAusText", text);

    const std::string_view rest = withoutLeadingZeros(bytes);
    const std::optional<qint32> dec = MultiBaseLesen(text, TBase::bDEC);
    if (dec != (bytes.empty() ? std::optional<qint32>(0) : expectedWhole(rest)))
        fail("MultiBaseLesen decimal", text);

    const std::optional<qint32> hex = MultiBaseLesen(text, TBase::bHEX);
    const std::optional<qint32> bin = MultiBaseLesen(text, TBase::bBIN);
    if (!hex || !bin)
        fail("hexadecimal or binary reading failed", text);
    // A rest of nothing but digits of the notation, short enough, is the plain number.
    if (rest.size() <= 8 && rest.find_first_not_of("0123456789ABCDEFabcdef") == rest.npos &&
        !rest.empty() && hex != hexPattern(rest))
        fail("MultiBaseLesen hexadecimal", text);
    if (rest.size() <= 32 && rest.find_first_not_of("01") == rest.npos && !rest.empty()) {
        const std::optional<std::uint64_t> b = parseWhole<std::uint64_t>(rest, 2);
        if (!b || *bin != static_cast<qint32>(static_cast<std::uint32_t>(*b)))
            fail("MultiBaseLesen binary", text);
    }

    for (const TBase base : {TBase::bDEC, TBase::bHEX, TBase::bBIN}) {
        const std::optional<qint32> value = MultiBaseLesen(text, base);
        if (value && MultiBaseLesen(MultiBaseText(*value, base), base) != value)
            fail("written value does not read back", text);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto* characters = reinterpret_cast<const char*>(data);
    const auto n = static_cast<qsizetype>(size);
    check(QString::fromLatin1(characters, n));
    check(QString::fromUtf8(characters, n));
    // Raw UTF-16, unpaired surrogates included; copied, as the bytes need not be aligned.
    QString utf16(n / 2, Qt::Uninitialized);
    std::memcpy(utf16.data(), data, std::size_t(n / 2) * sizeof(QChar));
    check(utf16);
    return 0;
}
