// SPDX-License-Identifier: GPL-3.0-or-later
// Any file contents: writing one key must not crash; the key must read back; every line that is
// not a line of that key must come out as it went in, in the same encoding; a file that cannot
// be edited without guessing (half a UTF-16 character at its end) must be left as it was.

#include "profile/PrivateProfile.h"
#include "profile/ProfileEncoding.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <cstdlib>

using namespace Qt::StringLiterals;
using PrivateProfile::Encoding;

namespace {

// The file's text unit by unit (bytes as Latin-1): its syntax is ASCII in every encoding.
QString unitsOf(const QByteArray& data, Encoding encoding) {
    const QByteArray text = data.sliced(PrivateProfile::markSize(encoding));
    if (PrivateProfile::unitSize(encoding) == 1)
        return QString::fromLatin1(text);
    return PrivateProfile::decode(text, encoding);
}

QList<QString> splitLines(const QString& data) {
    QList<QString> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < data.size(); ++i) {
        if (data[i] == u'\n' || data[i] == u'\r') {
            lines.append(data.sliced(start, i - start));
            if (data[i] == u'\r' && i + 1 < data.size() && data[i + 1] == u'\n')
                ++i;
            start = i + 1;
        }
    }
    if (start < data.size())
        lines.append(data.sliced(start));
    return lines;
}

QString trimmed(QStringView s) {
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t' || c == u'\v' || c == u'\f'; };
    while (!s.isEmpty() && blank(s.front()))
        s = s.sliced(1);
    while (!s.isEmpty() && blank(s.back()))
        s.chop(1);
    return s.toString();
}

// A line that carries the fuzzed key (with "=" or without), or the header that a write may add.
bool isOurs(const QString& line) {
    const QString t = trimmed(line);
    if (t.compare(u"[QUENZO]"_s, Qt::CaseInsensitive) == 0)
        return true;
    const qsizetype eq = t.indexOf(u'=');
    return trimmed(eq >= 0 ? t.first(eq) : t).compare(u"Uhr, PeriodeMin"_s, Qt::CaseInsensitive) ==
           0;
}

QList<QString> othersOf(const QByteArray& data) {
    QList<QString> lines = splitLines(unitsOf(data, PrivateProfile::encodingOf(data)));
    lines.removeIf(isOurs);
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    static QTemporaryDir dir;
    static const QString path = dir.path() + u"/QUENZO.INI"_s;
    if (size == 0)
        return 0;

    // The first byte picks the value, so that quoting and non-ASCII text get their turn.
    static const QString values[] = {
        u"5"_s, u""_s, u" 7"_s, u"'x'"_s, u"c:\\Glöckchen.wav"_s, u"a=b;c"_s, u"\"q"_s, u"€"_s};
    const QString value = values[bytes[0] % std::size(values)];
    const QByteArray before(reinterpret_cast<const char*>(bytes) + 1, qsizetype(size - 1));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(before) != before.size())
            std::abort();
    }

    const bool written = !PrivateProfile::write(path, u"QUENZO"_s, {{u"Uhr, PeriodeMin"_s, value}});
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        std::abort();
    const QByteArray after = f.readAll();
    const Encoding encoding = PrivateProfile::encodingOf(before);
    const bool halfUnit = PrivateProfile::unitSize(encoding) == 2 && before.size() % 2 != 0;
    // Every value here fits every encoding: only a file that would need guessing is refused,
    // and that one is left alone.
    if (written == halfUnit)
        std::abort();
    if (!written) {
        if (after != before)
            std::abort();
        return 0;
    }
    if (PrivateProfile::encodingOf(after) != encoding ||
        after.size() % PrivateProfile::unitSize(encoding) != 0)
        std::abort();
    if (PrivateProfile::readString(path, u"QUENZO"_s, u"Uhr, PeriodeMin"_s, u"<none>"_s) != value)
        std::abort();
    if (othersOf(after) != othersOf(before))
        std::abort();
    return 0;
}
