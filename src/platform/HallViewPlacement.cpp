#include "platform/HallViewPlacement.h"

#include "platform/Errors.h"
#include "platform/PrivateProfile.h"
#include "platform/UserDirs.h"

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
    const QList<std::optional<QString>> texts =
        PrivateProfile::readValues(placementFile(), Section, {u"Offen"_s, u"Bildschirm"_s});
    HallViewPlacement placement;
    bool open = false;
    if (texts.value(0) && decimalNonZero(*texts.value(0), open))
        placement.Offen = open;
    placement.Bildschirm = texts.value(1).value_or(QString());
    return placement;
}

void writeHallViewPlacement(const HallViewPlacement& placement) {
    const PrivateProfile::Entries entries = {
        {u"Offen"_s, placement.Offen ? u"1"_s : u"0"_s},
        {u"Bildschirm"_s, placement.Bildschirm},
    };
    if (!PrivateProfile::writeStrings(placementFile(), Section, entries))
        throw EFileError(u"Konnte Daten für 'Offen' nicht setzen"_s);
}
