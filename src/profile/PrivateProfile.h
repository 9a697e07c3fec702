// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Private-profile (INI) files with the semantics of the Windows API, on bytes, keeping every
// byte that the clock does not own exactly as it was: the file belongs to another program.
//
// The file is read in the encoding its byte-order mark names (none: Windows-1252; UTF-8;
// UTF-16LE; UTF-16BE), as the partner's ANSI profile functions read it, and written in that
// encoding only. Lookups and writes agree with Wine's GetPrivateProfileStringA and
// WritePrivateProfileStringA, with these departures on purpose:
// - Wine rewrites the whole file on every write, with CRLF line ends, dropping blank lines,
//   indentation and the blanks around "="; Windows edits the key's line in place, and so does
//   this module: every other byte stays as it was.
// - A value with blanks or a pair of quotes at its ends is written in quotes so that it reads
//   back as written (Wine drops leading blanks); line breaks in a value become blanks (Windows
//   writes them raw and breaks the file).
// - A UTF-16 file that ends in half a character is read without it and never written; Wine
//   reads the odd byte as a character of its own and writes it back as one.
// - NUL is an ordinary character of a value (the ANSI functions end the value there), and
//   ^Z (0x1A) is not trimmed (Wine trims it as a blank).

#include "profile/ProfileFailure.h"
#include "profile/ProfileFile.h"
#include "profile/ProfileText.h"

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace PrivateProfile {

// The value of `key` in `section` of the file at `path`, as GetPrivateProfileString gives it:
// names match ignoring ASCII case, blanks are trimmed, one pair of quotes is removed, the first
// matching section and key win, the value is cut to 2047 characters. A missing file, section
// or key, or a file that cannot be read, gives `defaultValue`.
QString readString(const QString& path, const QString& section, const QString& key,
                   const QString& defaultValue);

// As readString, but tells a missing key (nullopt) from one that is present, even when empty.
std::optional<QString> readValue(const QString& path, const QString& section, const QString& key);

// As readValue for several keys of one section, from one reading of the file: the values
// belong together even when another program saves the file meanwhile.
QList<std::optional<QString>> readValues(const QString& path, const QString& section,
                                         const QStringList& keys);

// As readValues, from a file already read: none of the keys when it is not a regular file.
QList<std::optional<QString>> readValues(const ProfileFile::Snapshot& file, const QString& section,
                                         const QStringList& keys);

// One section's part of a write. Its entries are chosen on the file as it stands at the
// moment of writing, inside the replacement, so that they can depend on what it holds then
// (keys the file lacks, what its encoding can hold), and are chosen again if another program
// changes the file before the rename.
struct SectionWrite {
    QString section;
    std::function<Entries(QByteArrayView file)> entries;
};

// Writes every section's entries, in their order, in one atomic replacement of the file
// (ProfileFile::Replacement), re-reading the file first. Existing keys keep their line; missing
// keys follow the section's last entry; a missing section goes at the end; a new file is
// created. Empty when the entries are in the file; otherwise why not, and the old file is then
// exactly as it was.
//
// When every value is already there the file is not touched at all, a read-only one included.
// A name the file could not hold, a value its encoding cannot hold, and a file that could only
// be edited by guessing (a UTF-16 file that ends in half a character) make the write fail as a
// whole, as do a failure of the file or the disk.
[[nodiscard]] std::optional<WriteFailure> write(const QString& path,
                                                const QList<SectionWrite>& sections);

// As above for fixed entries of one section.
[[nodiscard]] std::optional<WriteFailure> write(const QString& path, const QString& section,
                                                const Entries& entries);

} // namespace PrivateProfile
