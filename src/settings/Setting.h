#pragma once
// The clock's settings and their place in QUENZO.INI, the INI file of the tournament program
// that the clock accompanies (section "QUENZO", keys beginning "Uhr, ").

#include <QString>

#include <bitset>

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

// The settings for the whole run; they have their defaults from start-up on.
extern SettingTyp Setting;

// The defaults: the seven time texts "00", Alarmton "c:\quenzo\ringin.wav", Countdown false.
SettingTyp SettingDefaults();

// The path of QUENZO.INI: in the Windows directory, an existing file of that name in any case.
QString SettingDatei();

// Reads the nine keys into Setting; missing ones take their defaults. Reports nothing.
void SettingLesen();

// Which keys a save writes, in the order of writing: "Uhr, Countdown", the seven time keys from
// "Uhr, PeriodeStd" to "Uhr, PauseSek", then "Uhr, Alarmton".
using SettingAuswahl = std::bitset<9>;
inline const SettingAuswahl AlleSettings = SettingAuswahl().set();

// Writes the chosen keys of Setting (all nine unless told otherwise) in one replacement of the
// file. Throws EFileError "nach QUENZO.INI kann nicht geschrieben werden"; the file then stays
// as it was.
void SettingSchreiben(const SettingAuswahl& auswahl = AlleSettings);
