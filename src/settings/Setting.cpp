// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/Setting.h"

#include "base/Errors.h"
#include "base/UserDirs.h"
#include "base/Zahl.h"
#include "profile/PrivateProfile.h"

#include <new>

using namespace Qt::StringLiterals;

namespace {

const QString Section = u"QUENZO"_s;

constexpr std::array<SettingDef, SettingCount> Table = {{
    {SettingName::Countdown, u"Uhr, Countdown", nullptr, &SettingTyp::Countdown},
    {SettingName::PeriodeStd, u"Uhr, PeriodeStd", &SettingTyp::PeriodeStd, nullptr},
    {SettingName::PeriodeMin, u"Uhr, PeriodeMin", &SettingTyp::PeriodeMin, nullptr},
    {SettingName::PeriodeSek, u"Uhr, PeriodeSek", &SettingTyp::PeriodeSek, nullptr},
    {SettingName::WarnungMin, u"Uhr, WarnungMin", &SettingTyp::WarnungMin, nullptr},
    {SettingName::WarnungSek, u"Uhr, WarnungSek", &SettingTyp::WarnungSek, nullptr},
    {SettingName::PauseMin, u"Uhr, PauseMin", &SettingTyp::PauseMin, nullptr},
    {SettingName::PauseSek, u"Uhr, PauseSek", &SettingTyp::PauseSek, nullptr},
    {SettingName::Alarmton, u"Uhr, Alarmton", &SettingTyp::Alarmton, nullptr},
}};

// Each row stands at its name's index and has exactly one field.
constexpr bool tableInOrder() {
    for (std::size_t i = 0; i < Table.size(); ++i) {
        if (static_cast<std::size_t>(Table[i].name) != i ||
            (Table[i].text == nullptr) == (Table[i].flag == nullptr))
            return false;
    }
    return true;
}
static_assert(tableInOrder());

QString keyOf(const SettingDef& d) {
    return QString::fromUtf16(d.key.data(), qsizetype(d.key.size()));
}

} // namespace

const std::array<SettingDef, SettingCount>& SettingTable() {
    return Table;
}

const SettingDef& SettingDefOf(SettingName name) {
    return Table[static_cast<std::size_t>(name)];
}

QString settingText(const SettingTyp& setting, SettingName name) {
    const SettingDef& d = SettingDefOf(name);
    if (d.flag)
        return setting.*d.flag ? u"1"_s : u"0"_s;
    return setting.*d.text;
}

SettingTyp settingDefaults() {
    const QString twoZeros = u"00"_s;
    return {twoZeros, twoZeros, twoZeros, twoZeros,
            twoZeros, twoZeros, twoZeros, u"c:\\quenzo\\ringin.wav"_s,
            false};
}

SettingTyp Setting = settingDefaults();

QString SettingDatei() {
    return fileIgnoringCase(windowsDirectory(), u"QUENZO.INI"_s);
}

void SettingLesen() {
    const SettingTyp defaults = settingDefaults();
    QStringList keys;
    for (const SettingDef& d : Table)
        keys.append(keyOf(d));

    // One reading of the file for all nine: a save of the tournament program in between cannot
    // mix its old values with its new ones.
    QList<std::optional<QString>> values(keys.size());
    try {
        const QString path = SettingDatei();
        ProfileFile::removeLeftovers(path);
        values = PrivateProfile::readValues(ProfileFile::read(path), Section, keys);
    } catch (const std::bad_alloc&) {
        // A file too large for this machine's memory reads as one that cannot be read.
        values = QList<std::optional<QString>>(keys.size());
    }

    for (const SettingDef& d : Table) {
        const std::optional<QString>& value = values[qsizetype(d.name)];
        if (d.flag) {
            const std::optional<qint32> number = value ? GanzzahlLesen(*value) : std::nullopt;
            Setting.*d.flag = number ? *number != 0 : defaults.*d.flag;
        } else {
            Setting.*d.text = value.value_or(defaults.*d.text);
        }
    }
}

void SettingSchreiben(const SettingSet& which, const SettingSet& whereMissing) {
    if (which.empty() && whereMissing.empty())
        return;
    const SettingTyp setting = Setting;
    // The keys of one save, chosen on the file as it is read for the replacement (and chosen
    // again should the tournament program save it before the rename).
    const auto entries = [&](QByteArrayView file) {
        QStringList keys;
        for (const SettingDef& d : Table)
            keys.append(keyOf(d));
        const QList<std::optional<QString>> present = PrivateProfile::valuesIn(file, Section, keys);
        PrivateProfile::Entries chosen;
        for (const SettingDef& d : Table) {
            const bool missing = !present[qsizetype(d.name)];
            if (which.contains(d.name) || (whereMissing.contains(d.name) && missing))
                chosen.append({keyOf(d), settingText(setting, d.name)});
        }
        return chosen;
    };
    const std::optional<PrivateProfile::WriteFailure> failure =
        PrivateProfile::write(SettingDatei(), {{Section, entries}});
    if (!failure)
        return;
    // A file this user may not read, with nothing the operator changed: which keys it lacks
    // cannot be known, and the clock read its defaults, not the file's values, so it has nothing
    // to put back. It stays as it is and the close goes on, as for a read-only file.
    if (which.empty() && failure->reason == PrivateProfile::WriteFailure::Reason(
                                                ProfileFile::Failure::NoReadPermission))
        return;
    throw EFileError(PrivateProfile::failureMessage(
        u"nach QUENZO.INI kann nicht geschrieben werden"_s, *failure));
}
