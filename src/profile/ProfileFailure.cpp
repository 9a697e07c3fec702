// SPDX-License-Identifier: GPL-3.0-or-later
#include "profile/ProfileFailure.h"

#include <new>

using namespace Qt::StringLiterals;

namespace PrivateProfile {

ProfileFile::Failure writeEntries(const QString& path, const QString& section,
                                  const Entries& entries) {
    ProfileFile::Failure failure = ProfileFile::Failure::CannotWrite;
    try {
        (void)writeStrings(path, section, entries, &failure);
    } catch (const std::bad_alloc&) {
        failure = ProfileFile::Failure::TooLarge;
    }
    return failure;
}

QString failureMessage(const QString& head, ProfileFile::Failure failure, const QString& fileName) {
    const bool named = !fileName.isEmpty();
    QString reason;
    switch (failure) {
    case ProfileFile::Failure::NotRegularFile:
        reason =
            named ? fileName + u" ist keine gewöhnliche Datei"_s : u"keine gewöhnliche Datei"_s;
        break;
    case ProfileFile::Failure::TooLarge:
        reason = (named ? fileName : u"die Datei"_s) + u" ist zu groß"_s;
        break;
    case ProfileFile::Failure::KeepsChanging:
        reason =
            u"ein anderes Programm schreibt gerade in "_s + (named ? fileName : u"die Datei"_s);
        break;
    case ProfileFile::Failure::CannotEncode:
        reason = u"ein Wert enthält ein Zeichen, das die Kodierung "_s +
                 (named ? u"von "_s + fileName : u"der Datei"_s) + u" nicht darstellen kann"_s;
        break;
    case ProfileFile::Failure::None:
    case ProfileFile::Failure::CannotWrite:
    // A file that cannot be written, read-only ones included, has the plain message the
    // operator knows.
    case ProfileFile::Failure::ReadOnly:
        break;
    }
    return reason.isEmpty() ? head : head + u": "_s + reason;
}

} // namespace PrivateProfile
