// SPDX-License-Identifier: GPL-3.0-or-later
#include "profile/PrivateProfile.h"

#include <QFile>

#include <new>
#include <variant>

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

namespace {

// The file's bytes with every section written, or the text's refusal.
Edited withSections(QByteArray file, const QList<SectionWrite>& sections) {
    for (const SectionWrite& s : sections) {
        Edited edited = withEntries(file, s.section, s.entries(file));
        if (const TextRefusal* refusal = std::get_if<TextRefusal>(&edited))
            return *refusal;
        file = std::get<QByteArray>(std::move(edited));
    }
    return file;
}

} // namespace

std::optional<WriteFailure> write(const QString& path, const QList<SectionWrite>& sections) {
    try {
        ProfileFile::Replacement replacement(path);
        const auto failed = [&](WriteFailure::Reason reason) {
            return WriteFailure{reason, QFile::decodeName(replacement.file().target)};
        };
        for (;;) {
            if (const std::optional<ProfileFile::Failure> f = replacement.failure())
                return failed(*f);
            Edited edited = withSections(replacement.file().bytes, sections);
            if (const TextRefusal* refusal = std::get_if<TextRefusal>(&edited))
                return failed(*refusal);
            if (replacement.put(std::get<QByteArray>(edited))) {
                if (const std::optional<ProfileFile::Failure> f = replacement.failure())
                    return failed(*f);
                return std::nullopt;
            }
        }
    } catch (const std::bad_alloc&) {
        // Memory running out while the file is merged: a file too large for this machine.
        return WriteFailure{ProfileFile::Failure::TooLarge, path};
    }
}

std::optional<WriteFailure> write(const QString& path, const QString& section,
                                  const Entries& entries) {
    return write(path, {{section, [&](QByteArrayView) { return entries; }}});
}

} // namespace PrivateProfile
