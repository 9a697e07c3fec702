// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/WindowPlacement.h"

#include "base/Errors.h"
#include "base/Zahl.h"
#include "profile/PrivateProfile.h"

#include <QString>

#include <array>

using namespace Qt::StringLiterals;

namespace {
const QString Section = u"ravelon"_s;
} // namespace

WindowPlacement readWindowPlacement() {
    WindowPlacement placement;
    const QString path = placementFile();
    // The start: what a save killed in its middle left beside the file goes now.
    ProfileFile::removeLeftovers(path);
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
    const QList<std::optional<QString>> texts = readPlacementSection(Section, names);
    for (size_t i = 0; i < values.size(); ++i) {
        const auto& [name, target] = values[i];
        const std::optional<QString>& text = texts[static_cast<qsizetype>(i)];
        if (!text)
            continue;
        // A registry DWORD stands here as decimal text.
        *target = DezimalLesen(*text);
        if (!*target)
            throw EFileError(u"Ungültiger Datentyp für '%1'"_s.arg(name));
    }
    return placement;
}

PlacementSection windowPlacementSection(qint32 left, qint32 top, qint32 width, qint32 height,
                                        qint32 state) {
    const PrivateProfile::Entries entries = {
        {u"Left"_s, QString::number(left)},   {u"Top"_s, QString::number(top)},
        {u"Width"_s, QString::number(width)}, {u"Height"_s, QString::number(height)},
        {u"State"_s, QString::number(state)},
    };
    // Every value goes in one replacement, so the first one that fails is "Left".
    return {u"Left"_s, {Section, [entries](QByteArrayView) { return entries; }}};
}

void writeWindowPlacement(qint32 left, qint32 top, qint32 width, qint32 height, qint32 state) {
    writePlacementFile({windowPlacementSection(left, top, width, height, state)});
}
