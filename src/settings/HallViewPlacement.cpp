// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/HallViewPlacement.h"

#include "base/Zahl.h"
#include "profile/PrivateProfile.h"

using namespace Qt::StringLiterals;

namespace {
const QString Section = u"Saalanzeige"_s;
} // namespace

HallViewPlacement readHallViewPlacement() {
    const QList<std::optional<QString>> texts =
        readPlacementSection(Section, {u"Offen"_s, u"Bildschirm"_s});
    HallViewPlacement placement;
    const std::optional<qint32> open =
        texts.value(0) ? DezimalLesen(*texts.value(0)) : std::nullopt;
    placement.Offen = open.value_or(0) != 0;
    placement.Bildschirm = texts.value(1).value_or(QString());
    return placement;
}

PlacementSection hallViewPlacementSection(const HallViewPlacement& placement) {
    return {u"Offen"_s,
            {Section, [placement](QByteArrayView file) {
                 // A screen's name is free text that the file's encoding may not hold
                 // (Windows-1252 for a file the clock created): the view then goes without its
                 // screen and opens by the F11 rule next time, rather than every "Beenden"
                 // failing for good. Decided on the file as it is at the save.
                 const QString screen = PrivateProfile::canHold(file, placement.Bildschirm)
                                            ? placement.Bildschirm
                                            : QString();
                 return PrivateProfile::Entries{{u"Offen"_s, placement.Offen ? u"1"_s : u"0"_s},
                                                {u"Bildschirm"_s, screen}};
             }}};
}

void writeHallViewPlacement(const HallViewPlacement& placement) {
    writePlacementFile({hallViewPlacementSection(placement)});
}
