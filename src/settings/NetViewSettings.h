// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Whether the browser view was on at the last Beenden and the port it serves on, in ravelon.ini,
// section "Netzanzeige", keys "Offen" and "Port". The other sections are neither read nor
// changed here.

#include "settings/PlacementFile.h"

#include <QString>

#include <optional>

inline constexpr quint16 DefaultNetViewPort = 8080;

struct NetViewSettings {
    bool Offen = false;
    quint16 Port = DefaultNetViewPort;
    // The stored "Port" did not read (text, 0, beyond 65535): the default serves, and the
    // stored text is left as it is for the operator to mend.
    bool portKept = false;
    // The file holds one of the keys. A file without them, for a view never turned on, is left
    // without them.
    bool stored = false;
};

struct NetViewSettingsRead {
    NetViewSettings settings;
    std::optional<QString> message; // the German message for a "Port" that does not read
};

// Never throws: a missing or unreadable file gives the view off on 8080. An "Offen" that is not a
// decimal number is off; any other number than 0 is on.
NetViewSettingsRead readNetViewSettings();

// The "Port" text as a port: decimal digits from 1 to 65535, nothing else.
std::optional<quint16> netViewPortOf(QStringView text);

// "Offen" and, unless portKept, "Port" as a section of a save of ravelon.ini
// (writePlacementFile); nothing when neither is stored and both are the defaults, so a file of a
// view never turned on stays without them. A failed save that begins with this section names
// "Offen".
std::optional<PlacementSection> netViewSection(const NetViewSettings& settings);
