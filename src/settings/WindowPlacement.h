// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window-state store: the window's placement per user in ravelon.ini in the user's config
// directory, section "ravelon", values "Left", "Top", "Width", "Height", "State".

#include "settings/PlacementFile.h"

#include <QtGlobal>

#include <optional>

struct WindowPlacement {
    std::optional<qint32> Left, Top, Width, Height, State;
};

// Reads the values that exist, and removes what a save killed in its middle left beside the
// file (the start is where that happens for ravelon.ini). A file that cannot be read gives no
// values and no message; a value that is not a decimal 32-bit integer throws EFileError "Ungültiger
// Datentyp für '<name>'".
WindowPlacement readWindowPlacement();

// The five values as a section of a save of ravelon.ini (writePlacementFile); a failed save
// names "Left".
PlacementSection windowPlacementSection(qint32 left, qint32 top, qint32 width, qint32 height,
                                        qint32 state);

// Writes all five values in one replacement: writePlacementFile of that section alone.
void writeWindowPlacement(qint32 left, qint32 top, qint32 width, qint32 height, qint32 state);
