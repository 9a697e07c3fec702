#include "platform/PrivateProfile.h"

#include "platform/ProfileText.h"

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
    const ProfileFile::Failure result =
        ProfileFile::replace(path, [&](const ProfileFile::Snapshot& file) {
            return withEntries(file.bytes, section, entries);
        });
    if (failure)
        *failure = result;
    return result == ProfileFile::Failure::None;
}

} // namespace PrivateProfile
