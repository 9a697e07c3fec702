#include "platform/PrivateProfile.h"

#include "platform/ProfileText.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <unistd.h>

namespace PrivateProfile {
namespace {

enum class ReadResult { Ok, Missing, Failed };

ReadResult readFile(const QString& path, QByteArray& data) {
    const QFileInfo info(path);
    if (!info.exists())
        return ReadResult::Missing;
    if (info.isDir())
        return ReadResult::Failed;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return ReadResult::Failed;
    data = file.readAll();
    return file.error() == QFileDevice::NoError ? ReadResult::Ok : ReadResult::Failed;
}

} // namespace

QList<std::optional<QString>> readValues(const QString& path, const QString& section,
                                         const QStringList& keys) {
    QList<std::optional<QString>> values(keys.size());
    QByteArray data;
    if (readFile(path, data) != ReadResult::Ok)
        return values;
    return valuesIn(data, section, keys);
}

std::optional<QString> readValue(const QString& path, const QString& section, const QString& key) {
    return readValues(path, section, {key}).first();
}

QString readString(const QString& path, const QString& section, const QString& key,
                   const QString& defaultValue) {
    return readValue(path, section, key).value_or(defaultValue);
}

bool writeStrings(const QString& path, const QString& section, const Entries& entries) {
    QByteArray old;
    const ReadResult read = readFile(path, old);
    if (read == ReadResult::Failed)
        return false;
    // Renaming over a read-only file would succeed in a writable directory; the owner of a
    // read-only file means it not to be changed.
    if (read == ReadResult::Ok && !QFileInfo(path).isWritable())
        return false;

    const std::optional<QByteArray> edited = withEntries(old, section, entries);
    if (!edited)
        return false;
    const QByteArray& data = *edited;
    if (data == old)
        return true;

    // QSaveFile writes a temporary file beside the target (through a symbolic link, beside its
    // target), gives it the old file's permissions and renames it over the old one on commit.
    // Qt 6.4 renames without syncing: a crash right after could leave an empty file in place of
    // the tournament program's, so the data goes to disk first.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(data) != data.size() || !file.flush() || ::fsync(file.handle()) != 0) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace PrivateProfile
