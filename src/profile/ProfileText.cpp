// SPDX-License-Identifier: GPL-3.0-or-later
#include "profile/ProfileText.h"

#include "profile/ProfileEncoding.h"

#include <QtEndian>

#include <algorithm>
#include <string>
#include <vector>

using namespace Qt::StringLiterals;

namespace PrivateProfile {
namespace {

// GetPrivateProfileString hands out at most this many characters of a value.
constexpr qsizetype MaxValueLength = 2047;

// The code units of a file's text after its byte-order mark, as 16-bit numbers: bytes of an
// 8-bit file, or UTF-16 units in the file's byte order. The syntax of the file is all ASCII, so
// both are parsed by the same code; names compare unit by unit.
struct Bytes {
    QByteArrayView data;
    qsizetype size() const { return data.size(); }
    char16_t operator[](qsizetype i) const { return static_cast<unsigned char>(data[i]); }
};

template <bool BigEndian> struct Utf16Units {
    QByteArrayView data; // half a unit at the end is no character
    qsizetype size() const { return data.size() / 2; }
    char16_t operator[](qsizetype i) const {
        const auto lo = static_cast<unsigned char>(data[2 * i + (BigEndian ? 1 : 0)]);
        const auto hi = static_cast<unsigned char>(data[2 * i + (BigEndian ? 0 : 1)]);
        return char16_t(lo | hi << 8);
    }
};

// Calls `f` with the units of `file` in `encoding`.
template <class F> auto withUnits(QByteArrayView file, Encoding encoding, F&& f) {
    const QByteArrayView text = file.sliced(markSize(encoding));
    switch (encoding) {
    case Encoding::Utf16Le:
        return f(Utf16Units<false>{text});
    case Encoding::Utf16Be:
        return f(Utf16Units<true>{text});
    case Encoding::Windows1252:
    case Encoding::Utf8:
        break;
    }
    return f(Bytes{text});
}

// Windows trims vertical tabs and form feeds around names and values as it trims blanks.
bool isBlank(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\v' || c == u'\f';
}
bool isQuote(char16_t c) {
    return c == u'"' || c == u'\'';
}
char16_t foldAscii(char16_t c) {
    return (c >= u'A' && c <= u'Z') ? char16_t(c - u'A' + u'a') : c;
}

// A name as the file's code units; nothing when the encoding cannot hold it.
using Name = std::u16string;

std::optional<Name> nameIn(QStringView text, Encoding encoding) {
    const std::optional<QByteArray> bytes = encode(text, encoding);
    if (!bytes)
        return std::nullopt;
    if (unitSize(encoding) == 2)
        return Name(reinterpret_cast<const char16_t*>(text.utf16()), text.size());
    Name name;
    name.reserve(bytes->size());
    for (const char b : *bytes)
        name.push_back(static_cast<unsigned char>(b));
    return name;
}

// A key's line in the matching section, as unit offsets.
struct KeyLine {
    qsizetype nameEnd = 0;                  // end of the trimmed key name
    bool hasEquals = false;                 // a line without "=" reads as the default
    qsizetype valueBegin = 0, valueEnd = 0; // trimmed value, quotes still on
};

// What one pass over the file found out about a section and some of its keys.
struct Scan {
    bool sectionFound = false;
    // Where a new key of the section goes: after the line end of its last entry (or of its
    // header), and whether that line has a line end at all.
    qsizetype insertAt = 0;
    bool insertAfterLineEnd = true;
    std::vector<std::optional<KeyLine>> keys; // the first line of each key in the section
    qsizetype crlf = 0, cr = 0, lf = 0;       // line ends of the whole file
};

template <class U> bool namesEqual(const U& u, qsizetype begin, qsizetype end, const Name& name) {
    if (end - begin != qsizetype(name.size()))
        return false;
    for (qsizetype i = 0; i < end - begin; ++i) {
        if (foldAscii(u[begin + i]) != foldAscii(name[i]))
            return false;
    }
    return true;
}

// One pass over the lines. A read (`wholeFile` false) stops once it has what it needs; a write
// goes on to the end for the line ends that a new line should take.
template <class U>
Scan scan(const U& u, const Name& section, const std::vector<Name>& keys, bool wholeFile) {
    Scan s;
    s.keys.resize(keys.size());
    qsizetype found = 0;
    enum class State { Before, Inside, After } state = State::Before;
    const qsizetype n = u.size();
    qsizetype pos = 0;
    while (pos < n) {
        qsizetype end = pos;
        while (end < n && u[end] != u'\n' && u[end] != u'\r')
            ++end;
        qsizetype next = end;
        if (end < n) {
            if (u[end] == u'\r' && end + 1 < n && u[end + 1] == u'\n') {
                next = end + 2;
                ++s.crlf;
            } else {
                next = end + 1;
                ++(u[end] == u'\r' ? s.cr : s.lf);
            }
        }
        const qsizetype lineBegin = pos;
        pos = next;
        if (state == State::After ||
            (state == State::Inside && !wholeFile && found == qsizetype(keys.size()))) {
            if (!wholeFile)
                break;
            continue;
        }

        const auto trimmed = [&](qsizetype from, qsizetype to) {
            while (from < to && isBlank(u[from]))
                ++from;
            while (to > from && isBlank(u[to - 1]))
                --to;
            return std::pair{from, to};
        };
        const auto [b, e] = trimmed(lineBegin, end);
        if (b == e)
            continue;

        if (u[b] == u'[') {
            qsizetype close = e - 1;
            while (close > b && u[close] != u']')
                --close;
            if (close > b) {
                if (state == State::Inside) {
                    state = State::After;
                } else {
                    const auto [nb, ne] = trimmed(b + 1, close);
                    if (namesEqual(u, nb, ne, section)) {
                        state = State::Inside;
                        s.sectionFound = true;
                        s.insertAt = next;
                        s.insertAfterLineEnd = next > end;
                    }
                }
                continue;
            }
        }
        if (state != State::Inside || u[b] == u';')
            continue;

        // An entry, or a key's line without "=": to Windows both are that key's line.
        qsizetype eq = b;
        while (eq < e && u[eq] != u'=')
            ++eq;
        const auto [nb, ne] = trimmed(b, eq);
        s.insertAt = next;
        s.insertAfterLineEnd = next > end;
        for (qsizetype i = 0; i < qsizetype(keys.size()); ++i) {
            if (s.keys[i] || !namesEqual(u, nb, ne, keys[i]))
                continue;
            KeyLine line;
            line.nameEnd = ne;
            line.hasEquals = eq < e;
            if (line.hasEquals) {
                std::tie(line.valueBegin, line.valueEnd) = trimmed(eq + 1, e);
                // An empty value sits after the blanks that follow "=", so that writing one
                // into "key = " gives "key = value".
                if (line.valueBegin == line.valueEnd)
                    line.valueBegin = line.valueEnd = end;
            }
            s.keys[i] = line;
            ++found;
        }
    }
    return s;
}

// The value as the reader gives it: one matching pair of quotes off.
struct ValueSpan {
    qsizetype begin, end;
    bool quoted;
};

template <class U> ValueSpan valueSpan(const U& u, const KeyLine& l) {
    if (l.valueEnd - l.valueBegin >= 2 && isQuote(u[l.valueBegin]) &&
        u[l.valueEnd - 1] == u[l.valueBegin])
        return {l.valueBegin + 1, l.valueEnd - 1, true};
    return {l.valueBegin, l.valueEnd, false};
}

// The bytes of units [begin, end) of a file in `encoding`.
QByteArrayView unitBytes(QByteArrayView file, Encoding encoding, qsizetype begin, qsizetype end) {
    const qsizetype w = unitSize(encoding);
    return file.sliced(markSize(encoding) + begin * w, (end - begin) * w);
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

// The value a reader gets from its bytes in the file. Only the start of a long value is
// decoded: a file of many megabytes in one line costs no more memory than a value can hold.
QString valueText(QByteArrayView bytes, Encoding encoding) {
    // One unit more than a value takes, to tell whether the cut splits a surrogate pair. UTF-8
    // spends at most three bytes on a unit (four on the two of a pair, at most three on a
    // malformed sequence it replaces), so four bytes per unit leave room for a sequence that
    // the prefix cuts in two.
    constexpr qsizetype Units = MaxValueLength + 1;
    const qsizetype bytesPerUnit = encoding == Encoding::Utf8 ? 4 : unitSize(encoding);
    QString text = decode(bytes.first(std::min(bytes.size(), Units * bytesPerUnit)), encoding);
    return cutToMaxLength(std::move(text));
}

// A value never brings a line break into the file: it would split the line and break the file
// for its owner.
QString withoutLineBreaks(QString value) {
    return value.replace(u'\r', u' ').replace(u'\n', u' ');
}

// A value needs quotes when the reader would otherwise trim it or strip a pair off it.
QString quotedIfNeeded(const QString& value) {
    if (value.isEmpty())
        return value;
    const auto blank = [](QChar c) { return isBlank(c.unicode()); };
    const bool quote =
        blank(value.front()) || blank(value.back()) ||
        (value.size() >= 2 && isQuote(value.front().unicode()) && value.back() == value.front());
    return quote ? u'"' + value + u'"' : value;
}

bool validSection(QStringView s) {
    return !s.isEmpty() && s.trimmed() == s && !s.contains(u'\r') && !s.contains(u'\n') &&
           !s.contains(u'\t');
}

bool validKey(QStringView k) {
    return validSection(k) && !k.contains(u'=') && !k.startsWith(u'[') && !k.startsWith(u';');
}

bool sameName(QStringView a, QStringView b) {
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (foldAscii(a[i].unicode()) != foldAscii(b[i].unicode()))
            return false;
    }
    return true;
}

// Text to put at a unit offset in place of `remove` units.
struct Edit {
    qsizetype at;
    qsizetype remove;
    QString text;
};

} // namespace

QList<std::optional<QString>> valuesIn(QByteArrayView file, const QString& section,
                                       const QStringList& keys) {
    QList<std::optional<QString>> values(keys.size());
    const Encoding encoding = encodingOf(file);
    const std::optional<Name> sectionName = nameIn(section.trimmed(), encoding);
    if (!sectionName)
        return values;
    // A key the encoding cannot hold is in no file of it; it is looked for as no name at all.
    std::vector<Name> names;
    std::vector<qsizetype> index;
    for (qsizetype i = 0; i < keys.size(); ++i) {
        if (std::optional<Name> name = nameIn(keys[i].trimmed(), encoding)) {
            names.push_back(std::move(*name));
            index.push_back(i);
        }
    }
    withUnits(file, encoding, [&](const auto& u) {
        const Scan s = scan(u, *sectionName, names, false);
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (!s.keys[i] || !s.keys[i]->hasEquals)
                continue;
            const ValueSpan span = valueSpan(u, *s.keys[i]);
            values[index[i]] = valueText(unitBytes(file, encoding, span.begin, span.end), encoding);
        }
    });
    return values;
}

bool canHold(QByteArrayView file, QStringView value) {
    return encode(value, encodingOf(file)).has_value();
}

Edited withEntries(const QByteArray& file, const QString& section, const Entries& entries) {
    if (!validSection(section))
        return TextRefusal::InvalidName;
    // One value per key, the last one given, in the place of the key's first mention.
    Entries wanted;
    for (const auto& entry : entries) {
        if (!validKey(entry.first))
            return TextRefusal::InvalidName;
        const auto same = [&](const auto& e) { return sameName(e.first, entry.first); };
        const auto it = std::find_if(wanted.begin(), wanted.end(), same);
        if (it != wanted.end())
            it->second = withoutLineBreaks(entry.second);
        else
            wanted.append({entry.first, withoutLineBreaks(entry.second)});
    }
    // No entries is no edit: the bytes stay as they are, also where an edit would be refused.
    if (wanted.isEmpty())
        return file;

    const Encoding encoding = encodingOf(file);
    // A UTF-16 file that ends in half a character is broken in a way no edit could keep: which
    // byte is missing cannot be known, so the file is not touched.
    if (unitSize(encoding) == 2 && file.size() % 2 != 0)
        return TextRefusal::HalfCharacter;
    const std::optional<Name> sectionName = nameIn(section, encoding);
    if (!sectionName)
        return TextRefusal::InvalidName;
    std::vector<Name> names;
    for (const auto& entry : wanted) {
        std::optional<Name> name = nameIn(entry.first, encoding);
        if (!name)
            return TextRefusal::InvalidName;
        names.push_back(std::move(*name));
    }

    std::vector<Edit> edits;
    const bool ok = withUnits(file, encoding, [&](const auto& u) {
        const Scan s = scan(u, *sectionName, names, true);

        QString missing;
        // The line end the file mostly uses; CRLF for a file that has none, as Windows writes.
        const QString lineEnd = s.lf > s.crlf && s.lf >= s.cr  ? u"\n"_s
                                : s.cr > s.crlf && s.cr > s.lf ? u"\r"_s
                                                               : u"\r\n"_s;
        for (std::size_t i = 0; i < names.size(); ++i) {
            const QString& value = wanted[qsizetype(i)].second;
            if (!s.keys[i]) {
                missing += wanted[qsizetype(i)].first + u'=' + quotedIfNeeded(value) + lineEnd;
                continue;
            }
            const KeyLine& line = *s.keys[i];
            if (!line.hasEquals) {
                edits.push_back({line.nameEnd, 0, u'=' + quotedIfNeeded(value)});
                continue;
            }
            const ValueSpan span = valueSpan(u, line);
            // Writing what the reader already gives leaves the file byte for byte as it is: a
            // value longer than a reader takes, and bytes that read as another character (a
            // malformed UTF-8 sequence as U+FFFD, a lone UTF-16 surrogate) included.
            if (valueText(unitBytes(file, encoding, span.begin, span.end), encoding) == value)
                continue;
            if (!encode(value, encoding))
                return false;
            edits.push_back(
                {span.begin, span.end - span.begin, span.quoted ? value : quotedIfNeeded(value)});
        }
        if (missing.isEmpty())
            return true;

        const qsizetype n = u.size();
        if (s.sectionFound) {
            QString text = (s.insertAfterLineEnd ? QString() : lineEnd) + missing;
            // A lone CR right before the LF of a following blank line would fuse with it into
            // one CRLF and swallow that blank line.
            if (lineEnd == u"\r" && s.insertAt < n && u[s.insertAt] == u'\n')
                text += u'\n';
            edits.push_back({s.insertAt, 0, text});
        } else {
            const bool open = n > 0 && u[n - 1] != u'\n' && u[n - 1] != u'\r';
            edits.push_back(
                {n, 0, (open ? lineEnd : QString()) + u'[' + section + u']' + lineEnd + missing});
        }
        return true;
    });
    if (!ok)
        return TextRefusal::Unencodable;
    if (edits.empty())
        return file;

    // Edits lie in the order of the lines they belong to; the new keys come after every line.
    // None of them can make a byte-order mark appear or go (they all lie after the mark and
    // after the first header), nor split a line or join two: what the file says outside the
    // keys written stays as it was, so the result needs no second reading.
    std::stable_sort(edits.begin(), edits.end(),
                     [](const Edit& a, const Edit& b) { return a.at < b.at; });
    const qsizetype w = unitSize(encoding);
    const qsizetype mark = markSize(encoding);
    QByteArray out;
    out.reserve(file.size() + 256);
    qsizetype copied = 0;
    for (const Edit& edit : edits) {
        const std::optional<QByteArray> bytes = encode(edit.text, encoding);
        // Names were checked above: what the encoding lacks is a value's character.
        if (!bytes)
            return TextRefusal::Unencodable;
        const qsizetype at = mark + edit.at * w;
        out.append(QByteArrayView(file).sliced(copied, at - copied));
        out.append(*bytes);
        copied = at + edit.remove * w;
    }
    out.append(QByteArrayView(file).sliced(copied));
    return out;
}

} // namespace PrivateProfile
