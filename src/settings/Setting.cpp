#include "settings/Setting.h"

#include "platform/Errors.h"
#include "platform/PrivateProfile.h"
#include "platform/UserDirs.h"
#include "support/Zahl.h"

#include <array>

using namespace Qt::StringLiterals;

namespace {

const QString Section = u"QUENZO"_s;
const QString CountdownKey = u"Uhr, Countdown"_s;

// The text settings in the order they are read and written, after "Uhr, Countdown".
struct TextKey {
    QString key;
    QString SettingTyp::*field;
};

const std::array<TextKey, 8>& textKeys() {
    static const std::array<TextKey, 8> keys = {{
        {u"Uhr, PeriodeStd"_s, &SettingTyp::PeriodeStd},
        {u"Uhr, PeriodeMin"_s, &SettingTyp::PeriodeMin},
        {u"Uhr, PeriodeSek"_s, &SettingTyp::PeriodeSek},
        {u"Uhr, WarnungMin"_s, &SettingTyp::WarnungMin},
        {u"Uhr, WarnungSek"_s, &SettingTyp::WarnungSek},
        {u"Uhr, PauseMin"_s, &SettingTyp::PauseMin},
        {u"Uhr, PauseSek"_s, &SettingTyp::PauseSek},
        {u"Uhr, Alarmton"_s, &SettingTyp::Alarmton},
    }};
    return keys;
}

} // namespace

SettingTyp SettingDefaults() {
    const QString null2 = u"00"_s;
    return {null2, null2, null2, null2, null2, null2, null2, u"c:\\quenzo\\ringin.wav"_s, false};
}

SettingTyp Setting = SettingDefaults();

QString SettingDatei() {
    return FileIgnoringCase(WindowsDirectory(), u"QUENZO.INI"_s);
}

void SettingLesen() {
    const QString path = SettingDatei();
    const SettingTyp defaults = SettingDefaults();

    QStringList keys{CountdownKey};
    for (const TextKey& k : textKeys())
        keys.append(k.key);
    // One reading of the file for all nine: a save of the tournament program in between cannot
    // mix its old values with its new ones.
    const QList<std::optional<QString>> values = PrivateProfile::readValues(path, Section, keys);

    const std::optional<QString>& countdown = values[0];
    const std::optional<qint32> number =
        countdown ? GanzzahlLesen(*countdown) : std::optional<qint32>();
    Setting.Countdown = number ? *number != 0 : defaults.Countdown;

    for (size_t i = 0; i < textKeys().size(); ++i) {
        const TextKey& k = textKeys()[i];
        Setting.*k.field = values[static_cast<qsizetype>(i) + 1].value_or(defaults.*k.field);
    }
}

void SettingSchreiben(const SettingAuswahl& auswahl) {
    PrivateProfile::Entries entries;
    if (auswahl[0])
        entries.append({CountdownKey, Setting.Countdown ? u"1"_s : u"0"_s});
    for (size_t i = 0; i < textKeys().size(); ++i) {
        if (auswahl[i + 1])
            entries.append({textKeys()[i].key, Setting.*textKeys()[i].field});
    }
    if (entries.isEmpty())
        return;
    // All nine keys in one replacement: a save either lands whole or leaves the file as it was.
    if (!PrivateProfile::writeStrings(SettingDatei(), Section, entries))
        throw EFileError(u"nach QUENZO.INI kann nicht geschrieben werden"_s);
}
