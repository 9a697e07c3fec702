// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The clock's settings and their place in QUENZO.INI, the INI file of the tournament program
// that the clock accompanies (section "QUENZO", keys beginning "Uhr, ").

#include <QString>

#include <array>
#include <bitset>
#include <cstddef>
#include <string_view>

struct SettingTyp {
    QString PeriodeStd;
    QString PeriodeMin;
    QString PeriodeSek;
    QString WarnungMin;
    QString WarnungSek;
    QString PauseMin;
    QString PauseSek;
    QString Alarmton;
    bool Countdown = false;
};

// The nine settings by name, in the order in which they are read and written.
enum class SettingName {
    Countdown,
    PeriodeStd,
    PeriodeMin,
    PeriodeSek,
    WarnungMin,
    WarnungSek,
    PauseMin,
    PauseSek,
    Alarmton,
};
inline constexpr std::size_t SettingCount = 9;

// One setting: its key in the file, its field in SettingTyp, and how its value is written:
// a Boolean as "1" or "0" (read by the whole-number syntax), a text as it stands.
struct SettingDef {
    SettingName name;
    std::u16string_view key;
    QString SettingTyp::*text; // a text setting's field; null for the Boolean
    bool SettingTyp::*flag;    // the Boolean's field; null for a text
};

// The table of the nine, indexed by SettingName.
const std::array<SettingDef, SettingCount>& SettingTable();
const SettingDef& SettingDefOf(SettingName name);

// A setting's value as the file holds it: "1"/"0" for Countdown, the text otherwise.
QString settingText(const SettingTyp& setting, SettingName name);

// A choice of settings, by name.
class SettingSet {
public:
    static SettingSet all() { return SettingSet(Bits().set()); }
    SettingSet() = default;
    SettingSet& insert(SettingName name) {
        bits_.set(static_cast<std::size_t>(name));
        return *this;
    }
    bool contains(SettingName name) const { return bits_.test(static_cast<std::size_t>(name)); }
    bool empty() const { return bits_.none(); }
    bool operator==(const SettingSet&) const = default;

private:
    using Bits = std::bitset<SettingCount>;
    explicit SettingSet(Bits bits) : bits_(bits) {}
    Bits bits_;
};

// The settings for the whole run; they have their defaults from start-up on.
extern SettingTyp Setting;

// The defaults: the seven time texts "00", Alarmton "c:\quenzo\ringin.wav", Countdown false.
SettingTyp settingDefaults();

// The path of QUENZO.INI: in the Windows directory, an existing file of that name in any case.
QString SettingDatei();

// Reads the nine keys into Setting; missing ones take their defaults. Reports nothing: a file
// that cannot be read, or something other than a regular file under its name, gives the
// defaults. Removes what a save killed in its middle left beside the file: this is the start.
void SettingLesen();

// Writes settings of Setting in one replacement of the file; the others keep whatever the file
// holds at that moment. `which` are written always (all nine unless told otherwise);
// `whereMissing` only when the file lacks them at the save itself, which is decided on the file
// as it is read for the replacement: so a file that lost the clock's keys meanwhile gets them
// back, and a key that another program added meanwhile is kept. Something other than a regular
// file under the name lacks them all. Throws EFileError "nach QUENZO.INI kann nicht geschrieben
// werden", with the reason after a colon (a full or read-only disk, no permission, a name that
// holds no regular file, a value the file's encoding cannot hold, ...); the file then stays as
// it was. Nothing to write, a read-only file's included, is no failure.
void SettingSchreiben(const SettingSet& which = SettingSet::all(),
                      const SettingSet& whereMissing = SettingSet());
