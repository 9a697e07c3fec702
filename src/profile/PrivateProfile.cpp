// SPDX-License-Identifier: GPL-3.0-or-later
#include "profile/PrivateProfile.h"

#include "profile/ProfileEncoding.h"
#include "profile/ProfileText.h"

#include <algorithm>

namespace PrivateProfile {

QList<std::optional<QString>> readValues(const QString& path, const QString& section,
                                         const QStringList& keys) {
    return readValues(ProfileFile::read(path), section, keys);
}

QList<std::optional<QString>> readValues(const ProfileFile::Snapshot& file, const QString& section,
                                         const QStringList& keys) {
    if (file.state != ProfileFile::State::Regular)
        return QList<std::optional<QString>>(keys.size());
    return valuesIn(file.bytes, section, keys);
}

std::optional<QString> readValue(const QString& path, const QString& section, const QString& key) {
    return readValues(path, section, {key}).first();
}

QString readString(const QString& path, const QString& section, const QString& key,
                   const QString& defaultValue) {
    return readValue(path, section, key).value_or(defaultValue);
}

bool writeStrings(const QString& path, const QString& section, const Entries& entries,
                  ProfileFile::Failure* failure) {
    bool unencodable = false;
    ProfileFile::Failure result =
        ProfileFile::replace(path, [&](const ProfileFile::Snapshot& file) {
            std::optional<QByteArray> bytes = withEntries(file.bytes, section, entries);
            // Tell the operator why: a character the file's encoding lacks is the usual reason
            // (an alarm path with a letter outside Windows-1252).
            const Encoding encoding = encodingOf(file.bytes);
            unencodable =
                !bytes && std::any_of(entries.cbegin(), entries.cend(),
                                      [&](const auto& e) { return !encode(e.second, encoding); });
            return bytes;
        });
    if (result == ProfileFile::Failure::CannotWrite && unencodable)
        result = ProfileFile::Failure::CannotEncode;
    if (failure)
        *failure = result;
    return result == ProfileFile::Failure::None;
}

} // namespace PrivateProfile
