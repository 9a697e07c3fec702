#include "platform/PrivateProfile.h"

#include <QByteArray>
#include <QByteArrayView>

#include <algorithm>
#include <array>

namespace PrivateProfile {
namespace {

// GetPrivateProfileString hands out at most this many characters of a value.
constexpr qsizetype MaxValueLength = 2047;

enum class Encoding { Utf8, Windows1252 };

// 0x80..0x9F of Windows-1252. The five bytes the code page leaves undefined map to the C1
// control of the same number, as Windows itself decodes them, so that every byte of a file
// survives a round trip through QString.
constexpr std::array<char16_t, 32> Cp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}
bool isQuote(char c) {
    return c == '"' || c == '\'';
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUtf8(QByteArrayView data) {
    const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(data[i]); };
    const auto cont = [&](qsizetype i, unsigned lo = 0x80, unsigned hi = 0xBF) {
        return i < data.size() && byte(i) >= lo && byte(i) <= hi;
    };
    qsizetype i = 0;
    while (i < data.size()) {
        const unsigned b = byte(i);
        if (b < 0x80) {
            i += 1;
        } else if (b >= 0xC2 && b <= 0xDF) {
            if (!cont(i + 1))
                return false;
            i += 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            const unsigned lo = b == 0xE0 ? 0xA0 : 0x80;
            const unsigned hi = b == 0xED ? 0x9F : 0xBF;
            if (!cont(i + 1, lo, hi) || !cont(i + 2))
                return false;
            i += 3;
        } else if (b >= 0xF0 && b <= 0xF4) {
            const unsigned lo = b == 0xF0 ? 0x90 : 0x80;
            const unsigned hi = b == 0xF4 ? 0x8F : 0xBF;
            if (!cont(i + 1, lo, hi) || !cont(i + 2) || !cont(i + 3))
                return false;
            i += 4;
        } else {
            return false;
        }
    }
    return true;
}

QString decode(QByteArrayView bytes, Encoding encoding) {
    if (encoding == Encoding::Utf8)
        return QString::fromUtf8(bytes);
    QString text(bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        text[i] = (b >= 0x80 && b <= 0x9F) ? QChar(Cp1252High[b - 0x80]) : QChar(char16_t(b));
    }
    return text;
}

// Nothing when the text cannot be held in the encoding; a file is never written with a
// character silently replaced.
std::optional<QByteArray> encode(QStringView text, Encoding encoding) {
    if (!text.isValidUtf16())
        return std::nullopt;
    if (encoding == Encoding::Utf8)
        return text.toUtf8();
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            bytes.append(static_cast<char>(u));
            continue;
        }
        const auto* const it = std::find(Cp1252High.begin(), Cp1252High.end(), u);
        if (it == Cp1252High.end())
            return std::nullopt;
        bytes.append(static_cast<char>(0x80 + (it - Cp1252High.begin())));
    }
    return bytes;
}

bool namesEqual(QByteArrayView a, QByteArrayView b) {
    if (a.size() != b.size())
        return false;
    const auto fold = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (fold(a[i]) != fold(b[i]))
            return false;
    }
    return true;
}

// One line of the file, as byte offsets into it.
struct Line {
    enum class Kind { Other, Section, Entry };
    Kind kind = Kind::Other;
    qsizetype end = 0;                      // end of the line's own bytes, before its line end
    qsizetype next = 0;                     // start of the next line
    qsizetype nameBegin = 0, nameEnd = 0;   // section or key name, trimmed
    qsizetype valueBegin = 0, valueEnd = 0; // entry value, trimmed, quotes still on
    bool hasLineEnd() const { return next > end; }
};

QList<Line> parseLines(QByteArrayView data) {
    QList<Line> lines;
    qsizetype pos = data.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    while (pos < data.size()) {
        Line line;
        qsizetype end = pos;
        while (end < data.size() && data[end] != '\n' && data[end] != '\r')
            ++end;
        line.end = end;
        line.next = end;
        if (end < data.size())
            line.next = (data[end] == '\r' && end + 1 < data.size() && data[end + 1] == '\n')
                            ? end + 2
                            : end + 1;

        qsizetype b = pos;
        qsizetype e = end;
        while (b < e && isBlank(data[b]))
            ++b;
        while (e > b && isBlank(data[e - 1]))
            --e;
        const auto trimmed = [&](qsizetype from, qsizetype to) {
            while (from < to && isBlank(data[from]))
                ++from;
            while (to > from && isBlank(data[to - 1]))
                --to;
            return std::pair{from, to};
        };

        if (b < e && data[b] == '[') {
            const qsizetype close = data.sliced(b, e - b).lastIndexOf(']');
            if (close > 0) {
                line.kind = Line::Kind::Section;
                std::tie(line.nameBegin, line.nameEnd) = trimmed(b + 1, b + close);
            }
        }
        if (line.kind == Line::Kind::Other && b < e && data[b] != ';') {
            const qsizetype eq = data.sliced(b, e - b).indexOf('=');
            if (eq >= 0) {
                line.kind = Line::Kind::Entry;
                std::tie(line.nameBegin, line.nameEnd) = trimmed(b, b + eq);
                std::tie(line.valueBegin, line.valueEnd) = trimmed(b + eq + 1, e);
                // An empty value sits after the blanks that follow "=", so that writing one
                // into "key = " gives "key = value".
                if (line.valueBegin == line.valueEnd) {
                    qsizetype at = b + eq + 1;
                    while (at < end && isBlank(data[at]))
                        ++at;
                    line.valueBegin = line.valueEnd = at;
                }
            }
        }
        lines.append(line);
        pos = line.next;
    }
    return lines;
}

// Where a key is, or would go, in a file.
struct Place {
    qsizetype section = -1;   // line of the first matching header
    qsizetype lastEntry = -1; // line of the section's last entry
    qsizetype key = -1;       // line of the first matching key in it
};

Place locate(QByteArrayView data, const QList<Line>& lines, QByteArrayView section,
             QByteArrayView key) {
    Place place;
    const auto name = [&](const Line& l) {
        return data.sliced(l.nameBegin, l.nameEnd - l.nameBegin);
    };
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const Line& l = lines[i];
        if (l.kind == Line::Kind::Section) {
            if (place.section >= 0)
                break;
            if (namesEqual(name(l), section))
                place.section = i;
        } else if (l.kind == Line::Kind::Entry && place.section >= 0) {
            place.lastEntry = i;
            if (place.key < 0 && namesEqual(name(l), key))
                place.key = i;
        }
    }
    return place;
}

// The value as the reader gives it: one pair of quotes off, cut to the length limit.
struct ValueSpan {
    qsizetype begin, end;
    bool quoted;
};

ValueSpan valueSpan(QByteArrayView data, const Line& l) {
    const qsizetype size = l.valueEnd - l.valueBegin;
    if (size >= 2 && isQuote(data[l.valueBegin]) && data[l.valueEnd - 1] == data[l.valueBegin])
        return {l.valueBegin + 1, l.valueEnd - 1, true};
    return {l.valueBegin, l.valueEnd, false};
}

QString cutToMaxLength(QString value) {
    if (value.size() > MaxValueLength) {
        qsizetype cut = MaxValueLength;
        if (value[cut - 1].isHighSurrogate())
            --cut;
        value.truncate(cut);
    }
    return value;
}

QString valueText(QByteArrayView data, const Line& l, Encoding encoding) {
    const ValueSpan span = valueSpan(data, l);
    return cutToMaxLength(decode(data.sliced(span.begin, span.end - span.begin), encoding));
}

// A value never brings a line break into the file: it would split the line and break the file
// for its owner.
QString withoutLineBreaks(QString value) {
    return value.replace(u'\r', u' ').replace(u'\n', u' ');
}

Encoding encodingOf(QByteArrayView data) {
    return isValidUtf8(data) ? Encoding::Utf8 : Encoding::Windows1252;
}

// The line end the file mostly uses; CRLF for a file that has none, as Windows writes.
QByteArray majorityLineEnd(QByteArrayView data) {
    qsizetype crlf = 0, cr = 0, lf = 0;
    for (qsizetype i = 0; i < data.size(); ++i) {
        if (data[i] == '\r') {
            if (i + 1 < data.size() && data[i + 1] == '\n') {
                ++crlf;
                ++i;
            } else {
                ++cr;
            }
        } else if (data[i] == '\n') {
            ++lf;
        }
    }
    if (lf > crlf && lf >= cr)
        return QByteArrayLiteral("\n");
    if (cr > crlf && cr > lf)
        return QByteArrayLiteral("\r");
    return QByteArrayLiteral("\r\n");
}

// A value needs quotes when the reader would otherwise trim it or strip a pair off it.
bool needsQuotes(QStringView value) {
    if (value.isEmpty())
        return false;
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    if (blank(value.front()) || blank(value.back()))
        return true;
    return value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
           value.back() == value.front();
}

bool validSection(QStringView s) {
    return !s.isEmpty() && s.trimmed() == s && !s.contains(u'\r') && !s.contains(u'\n') &&
           !s.contains(u'\t');
}

bool validKey(QStringView k) {
    return validSection(k) && !k.contains(u'=') && !k.startsWith(u'[') && !k.startsWith(u';');
}

// Sets one key in `data`; false when a name or the value cannot be held in the encoding.
bool setValue(QByteArray& data, Encoding encoding, const QByteArray& lineEnd,
              QByteArrayView section, QByteArrayView key, const QString& rawValue) {
    const QString value = withoutLineBreaks(rawValue);

    const QList<Line> lines = parseLines(data);
    const Place place = locate(data, lines, section, key);

    if (place.key >= 0) {
        const Line& l = lines[place.key];
        if (valueText(data, l, encoding) == value)
            return true;
        const ValueSpan span = valueSpan(data, l);
        std::optional<QByteArray> bytes = encode(value, encoding);
        if (!bytes)
            return false;
        if (!span.quoted && needsQuotes(value))
            *bytes = '"' + *bytes + '"';
        data.replace(span.begin, span.end - span.begin, *bytes);
        return true;
    }

    std::optional<QByteArray> bytes = encode(value, encoding);
    if (!bytes)
        return false;
    if (needsQuotes(value))
        *bytes = '"' + *bytes + '"';
    const QByteArray entry = key.toByteArray() + '=' + *bytes + lineEnd;

    if (place.section >= 0) {
        const Line& after = lines[place.lastEntry >= 0 ? place.lastEntry : place.section];
        QByteArray inserted = (after.hasLineEnd() ? QByteArray() : lineEnd) + entry;
        // A lone CR right before the LF of a following blank line would fuse with it into one
        // CRLF and swallow that blank line.
        if (lineEnd == "\r" && after.next < data.size() && data[after.next] == '\n')
            inserted.append('\n');
        data.insert(after.next, inserted);
        return true;
    }

    const qsizetype bom = data.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    if (data.size() > bom && !data.endsWith('\n') && !data.endsWith('\r'))
        data.append(lineEnd);
    data.append('[' + section.toByteArray() + ']' + lineEnd + entry);
    return true;
}

// Whether every key of a write reads back as written from the new file. It could only fail
// when the new bytes of a Windows-1252 file happen to make the whole of it valid UTF-8, and so
// change what the file says; such a file is not written.
bool readsBack(QByteArrayView data, const QString& section, const Entries& entries) {
    const Encoding encoding = encodingOf(data);
    const std::optional<QByteArray> sectionBytes = encode(section, encoding);
    if (!sectionBytes)
        return false;
    const QList<Line> lines = parseLines(data);
    QList<QByteArray> seen;
    for (auto it = entries.crbegin(); it != entries.crend(); ++it) {
        const std::optional<QByteArray> key = encode(it->first, encoding);
        if (!key)
            return false;
        // A later entry of the same key is the one that counts.
        if (std::any_of(seen.cbegin(), seen.cend(),
                        [&](const QByteArray& k) { return namesEqual(k, *key); }))
            continue;
        seen.append(*key);
        const Place place = locate(data, lines, *sectionBytes, *key);
        if (place.key < 0 || valueText(data, lines[place.key], encoding) !=
                                 cutToMaxLength(withoutLineBreaks(it->second)))
            return false;
    }
    return true;
}

// The file's new bytes with every entry set, or nothing when a name or value cannot be held.
std::optional<QByteArray> merged(const ProfileFile::Snapshot& file, const QString& section,
                                 const Entries& entries) {
    const QByteArray& old = file.bytes;
    const bool exists = file.state == ProfileFile::State::Regular;
    const Encoding encoding = exists ? encodingOf(old) : Encoding::Utf8;
    const QByteArray lineEnd = majorityLineEnd(old);
    const std::optional<QByteArray> sectionBytes = encode(section, encoding);
    if (!sectionBytes)
        return std::nullopt;

    QByteArray data = old;
    for (const auto& [key, value] : entries) {
        const std::optional<QByteArray> keyBytes = encode(key, encoding);
        if (!keyBytes || !setValue(data, encoding, lineEnd, *sectionBytes, *keyBytes, value))
            return std::nullopt;
    }
    if (data != old && !readsBack(data, section, entries))
        return std::nullopt;
    return data;
}

} // namespace

QList<std::optional<QString>> readValues(const QString& path, const QString& section,
                                         const QStringList& keys) {
    return readValues(ProfileFile::read(path), section, keys);
}

QList<std::optional<QString>> readValues(const ProfileFile::Snapshot& file, const QString& section,
                                         const QStringList& keys) {
    QList<std::optional<QString>> values(keys.size());
    if (file.state != ProfileFile::State::Regular)
        return values;
    const QByteArray& data = file.bytes;
    const Encoding encoding = encodingOf(data);
    const std::optional<QByteArray> sectionBytes = encode(section.trimmed(), encoding);
    if (!sectionBytes)
        return values;
    const QList<Line> lines = parseLines(data);
    for (qsizetype i = 0; i < keys.size(); ++i) {
        const std::optional<QByteArray> keyBytes = encode(keys[i].trimmed(), encoding);
        if (!keyBytes)
            continue;
        const Place place = locate(data, lines, *sectionBytes, *keyBytes);
        if (place.key >= 0)
            values[i] = valueText(data, lines[place.key], encoding);
    }
    return values;
}

std::optional<QString> readValue(const QString& path, const QString& section, const QString& key) {
    return readValues(path, section, {key}).first();
}

QString readString(const QString& path, const QString& section, const QString& key,
                   const QString& defaultValue) {
    return readValue(path, section, key).value_or(defaultValue);
}

bool writeStrings(const QString& path, const QString& section, const Entries& entries,
                  ProfileFile::Failure* failure) {
    const auto result = [&](ProfileFile::Failure f) {
        if (failure)
            *failure = f;
        return f == ProfileFile::Failure::None;
    };
    if (!validSection(section))
        return result(ProfileFile::Failure::CannotWrite);
    for (const auto& [key, value] : entries) {
        if (!validKey(key))
            return result(ProfileFile::Failure::CannotWrite);
    }
    return result(ProfileFile::replace(
        path, [&](const ProfileFile::Snapshot& file) { return merged(file, section, entries); }));
}

} // namespace PrivateProfile
