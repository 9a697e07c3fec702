// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The text of a private-profile file in memory: the lookups of GetPrivateProfileString and the
// in-place edits of WritePrivateProfileString, on the file's bytes in its own encoding. Each
// call reads the bytes once, from start to end, keeping only the lines it needs.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <variant>

namespace PrivateProfile {

// Keys and values to write into one section, in the order they go.
using Entries = QList<std::pair<QString, QString>>;

// Why the text of a file cannot take entries.
enum class TextRefusal {
    Unencodable,   // a value holds a character the file's encoding cannot (Windows-1252 and "č")
    HalfCharacter, // a UTF-16 file that ends in half a character: no edit could keep it
    InvalidName,   // a section or key name the file could not hold so that it reads back
};

// The file's new bytes, or why it cannot take the entries.
using Edited = std::variant<QByteArray, TextRefusal>;

// The values of `keys` in `section` of a file's bytes, each nullopt when the key is missing or
// its line has no "=".
QList<std::optional<QString>> valuesIn(QByteArrayView file, const QString& section,
                                       const QStringList& keys);

// The file's bytes with `entries` written into `section`; the same bytes when every value is
// already there, and for no entries at all whatever the file holds. A refusal when a name is not
// one the file can hold (empty, "=" or a line break in a key, a key beginning with "[" or ";",
// blanks around a name), a value is not one its encoding can hold, or the file cannot be edited
// without guessing (half a UTF-16 character at its end).
Edited withEntries(const QByteArray& file, const QString& section, const Entries& entries);

// Whether a value written into the file would keep every character: its encoding holds them.
bool canHold(QByteArrayView file, QStringView value);

} // namespace PrivateProfile
