#include "settings/Setting.h"

SettingTyp SettingDefaults() {
    const QString null2 = QStringLiteral("00");
    return {null2, null2, null2, null2, null2, null2, null2, QStringLiteral("c:\\quenzo\\ringin.wav"), false};
}

SettingTyp Setting = SettingDefaults();

QString SettingDatei() { return {}; } // TODO
void SettingLesen() {} // TODO
void SettingSchreiben() {} // TODO
