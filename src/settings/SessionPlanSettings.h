// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The session plan and the running session's anchor in ravelon.ini, section "Turnierplan".
// The plan's keys "Runden", "ErsteRundeZusatzSek", "PauseNachRunde", "PauseSek" and
// "PauseText" are the interface for preparing a session by hand or by script; the anchor's
// keys belong to the clock alone. QUENZO.INI never holds any of it.

#include <QString>
#include <QtGlobal>

#include <optional>

struct TurnierplanTyp {
    qint32 Runden = 0; // 0: the endless clock
    qint32 ErsteRundeZusatzSek = 0;
    qint32 PauseNachRunde = 0; // 0: no break
    qint32 PauseSek = 0;
    QString PauseText = QStringLiteral("Pause");

    bool operator==(const TurnierplanTyp&) const = default;
};

// The largest values a plan takes: under a day for each length, a label of one line.
inline constexpr qint32 MaxPlanSeconds = 86'399;
inline constexpr qsizetype MaxPauseTextLength = 60;

// What is wrong with one entry of a plan, in German, or empty when it is fine. `runden` is the
// plan's number of rounds (for "PauseNachRunde"). Names are the keys.
QString turnierplanValueProblem(const QString& key, const QString& text, qint32 runden);

// The plan as stored. A value that does not read takes that key's default; `problem` then
// holds one message naming every such key. A file that cannot be read is no plan, silently.
struct StoredTurnierplan {
    TurnierplanTyp plan;
    QString problem;
};
StoredTurnierplan readTurnierplan();
// Writes the five keys in one replacement; throws EFileError when the file cannot be written.
void writeTurnierplan(const TurnierplanTyp& plan);

// A running session's anchor as the file keeps it: instants in milliseconds since the epoch.
struct StoredSessionAnchor {
    bool laeuft = false; // the session counts; false once stopped or ended
    QString plan;        // the key of the plan it was made for
    qint64 sitzungsbeginn = 0;
    qint32 runde = 1;
    qint64 rundenbeginn = 0;
    qint64 rundeZusatzMs = 0;
    qint64 rundeAngehaltenMs = 0;
    qint64 pauseZusatzMs = 0;
    qint64 pauseAngehaltenMs = 0;
    std::optional<qint64> angehaltenSeit;
};
// No anchor (nullopt) when the file lacks one or cannot be read; `problem` when it has one
// that does not read.
struct ReadSessionAnchor {
    std::optional<StoredSessionAnchor> anchor;
    QString problem;
};
ReadSessionAnchor readSessionAnchor();
// Throws EFileError when the file cannot be written.
void writeSessionAnchor(const StoredSessionAnchor& anchor);
