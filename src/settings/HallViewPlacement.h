// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the hall view stands between runs: whether it was open and the name of its screen, in
// ravelon.ini beside the window placement, section "Saalanzeige", keys "Offen" and
// "Bildschirm". The section "ravelon" is neither read nor changed here.

#include "settings/PlacementFile.h"

#include <QString>

struct HallViewPlacement {
    bool Offen = false;
    QString Bildschirm; // the screen's name as Qt reports it; empty when none is known
};

// Never fails and never throws: the view is a convenience, and a start must not stop at it. A
// missing or unreadable file, and an "Offen" that is not a decimal 32-bit number, give a closed
// view; any other number than 0 means open.
HallViewPlacement readHallViewPlacement();

// Both keys as a section of a save of ravelon.ini (writePlacementFile). A screen name that the
// file's encoding cannot hold is written as an empty "Bildschirm". A failed save that begins
// with this section names "Offen".
PlacementSection hallViewPlacementSection(const HallViewPlacement& placement);

// Writes both keys in one replacement of the file: writePlacementFile of that section alone.
// Throws EFileError "Konnte Daten für 'Offen' nicht setzen" when the file cannot be written,
// with the reason after a colon as for the window placement ("…: ravelon.ini ist keine
// gewöhnliche Datei").
void writeHallViewPlacement(const HallViewPlacement& placement);
