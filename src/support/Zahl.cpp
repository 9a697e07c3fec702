#include "support/Zahl.h"

QString ZahlMitNullen(qint64 value, int width) { return QString::number(value).rightJustified(width, u'0'); }
QString ZahlAlsText(qint64 value) { return QString::number(value); }
std::optional<qint32> GanzzahlLesen(QStringView) { return std::nullopt; } // TODO
qint32 ZahlAusText(QStringView) { return 0; } // TODO
