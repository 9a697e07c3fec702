// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/HallViewPlacement.h"

#include "base/Errors.h"
#include "base/UserDirs.h"
#include "profile/PrivateProfile.h"
#include "profile/ProfileFailure.h"

#include <new>

using namespace Qt::StringLiterals;

namespace {

const QString Section = u"Saalanzeige"_s;

QString placementFile() {
    return configDirectory() + u"/ravelon.ini"_s;
}

// An optional sign and decimal digits; no blanks inside, no other notation.
bool decimalNonZero(QStringView text, bool& nonZero) {
    QStringView digits = text;
    if (digits.startsWith(u'+') || digits.startsWith(u'-'))
        digits = digits.sliced(1);
    if (digits.isEmpty())
        return false;
    nonZero = false;
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9')
            return false;
        nonZero = nonZero || c != u'0';
    }
    return true;
}

} // namespace

HallViewPlacement readHallViewPlacement() {
    QList<std::optional<QString>> texts;
    try {
        texts = PrivateProfile::readValues(placementFile(), Section, {u"Offen"_s, u"Bildschirm"_s});
    } catch (const std::bad_alloc&) {
        return {}; // as a file that cannot be read
    }
    HallViewPlacement placement;
    bool open = false;
    if (texts.value(0) && decimalNonZero(*texts.value(0), open))
        placement.Offen = open;
    placement.Bildschirm = texts.value(1).value_or(QString());
    return placement;
}

void writeHallViewPlacement(const HallViewPlacement& placement) {
    const auto write = [&](const QString& screen) {
        return PrivateProfile::writeEntries(
            placementFile(), Section,
            {{u"Offen"_s, placement.Offen ? u"1"_s : u"0"_s}, {u"Bildschirm"_s, screen}});
    };
    ProfileFile::Failure failure = write(placement.Bildschirm);
    // A screen's name is free text that the file's encoding may not hold (Windows-1252 for a
    // file the clock created): the view then goes without its screen and opens by the F11 rule
    // next time, rather than every "Beenden" failing for good.
    if (failure == ProfileFile::Failure::CannotEncode && !placement.Bildschirm.isEmpty())
        failure = write(QString());
    if (failure != ProfileFile::Failure::None)
        throw EFileError(PrivateProfile::failureMessage(u"Konnte Daten für 'Offen' nicht setzen"_s,
                                                        failure, u"ravelon.ini"_s));
}
