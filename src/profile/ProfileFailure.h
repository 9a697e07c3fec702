// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Why an INI file's write failed, and the one wording of that reason in the messages of every
// writer (the settings in QUENZO.INI, the window and the hall view in ravelon.ini).

#include "profile/ProfileFile.h"
#include "profile/ProfileText.h"

#include <QString>

#include <variant>

namespace PrivateProfile {

struct WriteFailure {
    // What the file, its folder or the disk refused, or what its text could not take.
    using Reason = std::variant<ProfileFile::Failure, TextRefusal>;
    Reason reason;
    QString target; // the file written, after its symbolic links: its folder is where it failed
};

// `head`, and after a colon why the write failed, when there is more to say than that it did:
// a full disk, a read-only file or file system, no permission on the file or its folder (named),
// a value with a character the file's encoding lacks, a UTF-16 file that ends in half a
// character, a name that holds no regular file, a file too large, another program that keeps
// writing it. The reason names the file `fileName`; with an empty `fileName` it speaks of
// "die Datei", for a `head` that names the file already.
QString failureMessage(const QString& head, const WriteFailure& failure,
                       const QString& fileName = QString());

} // namespace PrivateProfile
