// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The text of a private-profile file in memory: the lookups of GetPrivateProfileString and the
// in-place edits of WritePrivateProfileString, on the file's bytes in its own encoding. Each
// call reads the bytes once, from start to end, keeping only the lines it needs.

#include "profile/PrivateProfile.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace PrivateProfile {

// The values of `keys` in `section` of a file's bytes, each nullopt when the key is missing or
// its line has no "=".
QList<std::optional<QString>> valuesIn(QByteArrayView file, const QString& section,
                                       const QStringList& keys);

// The file's bytes with `entries` written into `section`; the same bytes when every value is
// already there. Nothing when a name is not one the file can hold, a value is not one its
// encoding can hold, or the file cannot be edited without guessing (half a UTF-16 character
// at its end).
std::optional<QByteArray> withEntries(const QByteArray& file, const QString& section,
                                      const Entries& entries);

} // namespace PrivateProfile
