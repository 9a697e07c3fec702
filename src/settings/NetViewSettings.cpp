// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/NetViewSettings.h"

#include "base/Zahl.h"
#include "profile/PrivateProfile.h"

using namespace Qt::StringLiterals;

namespace {

const QString Section = u"Netzanzeige"_s;

} // namespace

std::optional<quint16> netViewPortOf(QStringView text) {
    if (text.isEmpty() || text.size() > 5)
        return std::nullopt;
    int value = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
    }
    if (value < 1 || value > 65535)
        return std::nullopt;
    return static_cast<quint16>(value);
}

NetViewSettingsRead readNetViewSettings() {
    const QList<std::optional<QString>> texts =
        readPlacementSection(Section, {u"Offen"_s, u"Port"_s});
    NetViewSettingsRead read;
    read.settings.stored = texts.value(0).has_value() || texts.value(1).has_value();
    if (const std::optional<QString> offen = texts.value(0))
        read.settings.Offen = DezimalLesen(*offen).value_or(0) != 0;
    if (const std::optional<QString> port = texts.value(1)) {
        if (const std::optional<quint16> p = netViewPortOf(*port)) {
            read.settings.Port = *p;
        } else {
            read.settings.portKept = true;
            read.message = u"Der Port '%1' der Netzanzeige in ravelon.ini ist keine Zahl von 1 bis "
                           u"65535; die Netzanzeige verwendet Port %2"_s.arg(port->left(20))
                               .arg(DefaultNetViewPort);
        }
    }
    return read;
}

std::optional<PlacementSection> netViewSection(const NetViewSettings& settings) {
    if (!settings.stored && !settings.Offen && settings.Port == DefaultNetViewPort)
        return std::nullopt;
    PrivateProfile::Entries entries{{u"Offen"_s, settings.Offen ? u"1"_s : u"0"_s}};
    if (!settings.portKept)
        entries.append({u"Port"_s, QString::number(settings.Port)});
    return PlacementSection{u"Offen"_s, {Section, [entries](QByteArrayView) { return entries; }}};
}
