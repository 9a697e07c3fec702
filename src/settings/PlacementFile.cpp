// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/PlacementFile.h"

#include "base/Errors.h"
#include "base/UserDirs.h"
#include "profile/ProfileFailure.h"

#include <new>

using namespace Qt::StringLiterals;

QString placementFile() {
    return configDirectory() + u"/ravelon.ini"_s;
}

QList<std::optional<QString>> readPlacementSection(const QString& section,
                                                   const QStringList& keys) {
    try {
        return PrivateProfile::readValues(placementFile(), section, keys);
    } catch (const std::bad_alloc&) {
        return QList<std::optional<QString>>(keys.size()); // as a file that cannot be read
    }
}

void writePlacementFile(const QList<PlacementSection>& sections) {
    if (sections.isEmpty())
        return;
    QList<PrivateProfile::SectionWrite> writes;
    for (const PlacementSection& s : sections)
        writes.append(s.write);
    if (const std::optional<PrivateProfile::WriteFailure> failure =
            PrivateProfile::write(placementFile(), writes))
        throw EFileError(PrivateProfile::failureMessage(
            u"Konnte Daten für '%1' nicht setzen"_s.arg(sections.front().firstKey), *failure,
            u"ravelon.ini"_s));
}
