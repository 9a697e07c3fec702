// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window-state store: the window's placement per user in ravelon.ini in the user's config
// directory, section "ravelon", values "Left", "Top", "Width", "Height", "State".

#include <QtGlobal>

#include <optional>

struct WindowPlacement {
    std::optional<qint32> Left, Top, Width, Height, State;
};

// Reads the values that exist. A file that cannot be read gives no values and no message; a
// value that is not a decimal 32-bit integer throws EFileError "Ungültiger Datentyp für '<name>'".
WindowPlacement readWindowPlacement();

// Writes all five values in one replacement; throws EFileError
// "Konnte Daten für 'Left' nicht setzen" when the file cannot be written, with the reason after
// a colon when the name holds no regular file, the file is too large, or another program keeps
// writing it.
void writeWindowPlacement(qint32 left, qint32 top, qint32 width, qint32 height, qint32 state);
