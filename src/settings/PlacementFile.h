// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// ravelon.ini: the clock's own file per user, in the user's config directory, with a section for
// each thing the clock keeps between runs ([ravelon] the window, [Saalanzeige] the hall view,
// and so on). "Beenden" writes all of them in one replacement of the file.

#include "profile/PrivateProfile.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The path of ravelon.ini.
QString placementFile();

// The values of `keys` in one section of ravelon.ini, from one reading of the file (nullopt for
// a key it lacks); a file that cannot be read, or is too large for memory, lacks them all.
QList<std::optional<QString>> readPlacementSection(const QString& section, const QStringList& keys);

// One section's part of a save of ravelon.ini.
struct PlacementSection {
    // The value a failed save names ("Konnte Daten für 'Left' nicht setzen"): the first that the
    // registry would have failed to set.
    QString firstKey;
    PrivateProfile::SectionWrite write;
};

// Writes every section, in their order, in one replacement of ravelon.ini: all land or none.
// Throws EFileError "Konnte Daten für '<first key of the first section>' nicht setzen" when the
// file cannot be written, with the reason after a colon ("…: ravelon.ini ist keine gewöhnliche
// Datei", "…: auf dem Datenträger ist kein Platz mehr").
void writePlacementFile(const QList<PlacementSection>& sections);
