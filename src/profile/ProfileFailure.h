// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// ProfileFailure: an INI file's write that tells why it failed, and the one wording of that
// reason in the messages of every writer (the settings in QUENZO.INI, the window and the hall
// view in ravelon.ini).

#include "profile/PrivateProfile.h"
#include "profile/ProfileFile.h"

#include <QString>

namespace PrivateProfile {

// Writes as writeStrings does; Failure::None when the entries are in the file. Memory running
// out while the file is merged counts as a file too large for this machine.
[[nodiscard]] ProfileFile::Failure writeEntries(const QString& path, const QString& section,
                                                const Entries& entries);

// `head`, and after a colon why the write failed, when there is more to say than that it did
// (a value has a character the file's encoding lacks, the name holds no regular file, the
// file is too large, another program keeps writing it).
// The reason names `fileName`; with an empty `fileName` it speaks of "die Datei", for a `head`
// that names the file already.
QString failureMessage(const QString& head, ProfileFile::Failure failure,
                       const QString& fileName = QString());

} // namespace PrivateProfile
