// Any file contents: writing one key must not crash, the key must read back, and every line
// that is not a line of that key must come out as it went in.

#include "platform/PrivateProfile.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QTemporaryDir>

#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

QList<QByteArray> splitLines(const QByteArray& data) {
    QList<QByteArray> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < data.size(); ++i) {
        if (data[i] == '\n' || data[i] == '\r') {
            lines.append(data.sliced(start, i - start));
            if (data[i] == '\r' && i + 1 < data.size() && data[i + 1] == '\n')
                ++i;
            start = i + 1;
        }
    }
    if (start < data.size())
        lines.append(data.sliced(start));
    return lines;
}

// A line that carries the fuzzed key, or the header that a write may add.
bool isOurs(QByteArray line) {
    line = line.trimmed();
    if (line.compare("[QUENZO]", Qt::CaseInsensitive) == 0)
        return true;
    const qsizetype eq = line.indexOf('=');
    return eq >= 0 && line.first(eq).trimmed().compare("Uhr, PeriodeMin", Qt::CaseInsensitive) == 0;
}

// The byte-order mark stays first, on a line of its own.
QList<QByteArray> othersOf(const QByteArray& data) {
    const bool bom = data.startsWith("\xEF\xBB\xBF");
    QList<QByteArray> lines = splitLines(bom ? data.sliced(3) : data);
    lines.removeIf(isOurs);
    if (bom)
        lines.prepend("\xEF\xBB\xBF");
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    static QTemporaryDir dir;
    static const QString path = dir.path() + u"/QUENZO.INI"_s;
    if (size == 0)
        return 0;

    // The first byte picks the value, so that quoting and both encodings get their turn.
    static const QString values[] = {
        u"5"_s, u""_s, u" 7"_s, u"'x'"_s, u"c:\\Glöckchen.wav"_s, u"a=b;c"_s, u"\"q"_s, u"€"_s};
    const QString value = values[bytes[0] % std::size(values)];
    const QByteArray before(reinterpret_cast<const char*>(bytes) + 1, qsizetype(size - 1));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(before) != before.size())
            std::abort();
    }

    const bool written =
        PrivateProfile::writeStrings(path, u"QUENZO"_s, {{u"Uhr, PeriodeMin"_s, value}});
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        std::abort();
    const QByteArray after = f.readAll();
    // Every value here fits both UTF-8 and Windows-1252, so nothing may be refused.
    if (!written)
        std::abort();
    if (PrivateProfile::readString(path, u"QUENZO"_s, u"Uhr, PeriodeMin"_s, u"<none>"_s) != value)
        std::abort();
    if (othersOf(after) != othersOf(before))
        std::abort();
    return 0;
}
