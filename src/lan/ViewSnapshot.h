// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a browser is told of the clock: the state at one moment, as a plain value the form fills
// and hands to the network view. The moments are instants (milliseconds since the epoch, 0 when
// not set), never "seconds left": each page counts by itself from them.

#include <QByteArray>
#include <QString>

enum class ViewPhase { Stopped, Round, Change, Break, Held, Ended };

// "stopped", "round", "change", "break", "held", "ended".
const char* phaseName(ViewPhase phase);

struct ViewSnapshot {
    bool running = false;
    ViewPhase phase = ViewPhase::Stopped;
    int round = 0;
    int rounds = 0; // 0: endless
    bool countdown = false;
    qint64 roundStart = 0;
    qint64 roundEnd = 0; // the period end: the alarm
    qint64 warning = 0;  // the pre-warning
    qint64 nextStart = 0;
    bool alert = false;   // the count is shown in the pre-warning's colour
    QString count;        // the count as the desktop shows it now: "HH:MM:SS"
    QString text;         // the break's label
    qint64 utcOffset = 0; // the server's local time minus UTC, in milliseconds, now

    bool operator==(const ViewSnapshot&) const = default;
};

// Whether a page must hear of the change from `before` to `after`. While the clock counts the
// count follows from the instants, so a new count alone is no change.
bool viewChanged(const ViewSnapshot& before, const ViewSnapshot& after);

// The JSON object of GET /state and of each event of /events, with `now` the server's instant.
QByteArray stateJson(const ViewSnapshot& snapshot, qint64 now);
