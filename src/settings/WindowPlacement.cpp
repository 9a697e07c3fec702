// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/WindowPlacement.h"

#include "base/Errors.h"
#include "base/UserDirs.h"
#include "profile/PrivateProfile.h"
#include "profile/ProfileFailure.h"

#include <QString>

#include <algorithm>
#include <array>
#include <new>

using namespace Qt::StringLiterals;

namespace {

const QString Section = u"ravelon"_s;

QString placementFile() {
    return configDirectory() + u"/ravelon.ini"_s;
}

// A registry DWORD stands here as decimal text: an optional sign and digits, nothing else.
std::optional<qint32> decimal32(QStringView text) {
    QStringView digits = text;
    if (digits.startsWith(u'+') || digits.startsWith(u'-'))
        digits = digits.sliced(1);
    if (digits.isEmpty() || digits.size() > 11)
        return std::nullopt;
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
    }
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok, 10);
    if (!ok || value < std::numeric_limits<qint32>::min() ||
        value > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return static_cast<qint32>(value);
}

} // namespace

WindowPlacement readWindowPlacement() {
    WindowPlacement placement;
    const QString path = placementFile();
    const std::array<std::pair<QString, std::optional<qint32>*>, 5> values = {{
        {u"Left"_s, &placement.Left},
        {u"Top"_s, &placement.Top},
        {u"Width"_s, &placement.Width},
        {u"Height"_s, &placement.Height},
        {u"State"_s, &placement.State},
    }};
    QStringList names;
    for (const auto& [name, target] : values)
        names.append(name);
    QList<std::optional<QString>> texts;
    try {
        texts = PrivateProfile::readValues(path, Section, names);
    } catch (const std::bad_alloc&) {
        return placement; // as a file that cannot be read
    }
    for (size_t i = 0; i < values.size(); ++i) {
        const auto& [name, target] = values[i];
        const std::optional<QString>& text = texts[static_cast<qsizetype>(i)];
        if (!text)
            continue;
        *target = decimal32(*text);
        if (!*target)
            throw EFileError(u"Ungültiger Datentyp für '%1'"_s.arg(name));
    }
    return placement;
}

void writeWindowPlacement(qint32 left, qint32 top, qint32 width, qint32 height, qint32 state) {
    const PrivateProfile::Entries entries = {
        {u"Left"_s, QString::number(left)},   {u"Top"_s, QString::number(top)},
        {u"Width"_s, QString::number(width)}, {u"Height"_s, QString::number(height)},
        {u"State"_s, QString::number(state)},
    };
    // Every value goes in one replacement, so the first one that fails is "Left".
    if (const ProfileFile::Failure failure =
            PrivateProfile::writeEntries(placementFile(), Section, entries);
        failure != ProfileFile::Failure::None)
        throw EFileError(PrivateProfile::failureMessage(u"Konnte Daten für 'Left' nicht setzen"_s,
                                                        failure, u"ravelon.ini"_s));
}
