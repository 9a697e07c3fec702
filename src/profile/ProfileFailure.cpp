// SPDX-License-Identifier: GPL-3.0-or-later
#include "profile/ProfileFailure.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace PrivateProfile {
namespace {

QString fileReason(ProfileFile::Failure failure, const QString& file, bool named,
                   const QString& target) {
    using ProfileFile::Failure;
    switch (failure) {
    case Failure::NotRegularFile:
        return named ? file + u" ist keine gewöhnliche Datei"_s : u"keine gewöhnliche Datei"_s;
    case Failure::TooLarge:
        return file + u" ist zu groß"_s;
    case Failure::KeepsChanging:
        return u"ein anderes Programm schreibt gerade in "_s + file;
    case Failure::ReadOnly:
        return file + u" ist schreibgeschützt"_s;
    case Failure::NoReadPermission:
        return u"keine Berechtigung, "_s + file + u" zu lesen"_s;
    case Failure::NoFilePermission:
        return u"keine Berechtigung, "_s + file + u" zu ändern"_s;
    case Failure::NoFolderPermission: {
        const QString folder = QFileInfo(target).absolutePath();
        return target.isEmpty() ? u"keine Schreibberechtigung im Ordner der Datei"_s
                                : u"keine Schreibberechtigung im Ordner "_s + folder;
    }
    case Failure::NoSpace:
        return u"auf dem Datenträger ist kein Platz mehr"_s;
    case Failure::ReadOnlyFileSystem:
        return u"der Datenträger ist schreibgeschützt"_s;
    case Failure::IoError:
        return u"der Datenträger meldet einen Ein-/Ausgabefehler"_s;
    case Failure::CannotWrite:
        break;
    }
    return QString();
}

QString textReason(TextRefusal refusal, const QString& file, bool named) {
    switch (refusal) {
    case TextRefusal::Unencodable:
        return u"ein Wert enthält ein Zeichen, das die Kodierung "_s +
               (named ? u"von "_s + file : u"der Datei"_s) + u" nicht darstellen kann"_s;
    case TextRefusal::HalfCharacter:
        return file + u" endet mitten in einem UTF-16-Zeichen"_s;
    case TextRefusal::InvalidName:
        return u"ein Name, den "_s + file + u" nicht aufnehmen kann"_s;
    }
    return QString();
}

} // namespace

QString failureMessage(const QString& head, const WriteFailure& failure, const QString& fileName) {
    const bool named = !fileName.isEmpty();
    const QString file = named ? fileName : u"die Datei"_s;
    const QString reason = std::holds_alternative<ProfileFile::Failure>(failure.reason)
                               ? fileReason(std::get<ProfileFile::Failure>(failure.reason), file,
                                            named, failure.target)
                               : textReason(std::get<TextRefusal>(failure.reason), file, named);
    return reason.isEmpty() ? head : head + u": "_s + reason;
}

} // namespace PrivateProfile
