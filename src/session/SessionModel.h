// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A whole tournament session on absolute instants: rounds counted to the end, a longer first
// round, a break after one round, time added, taken off and held. SessionModel answers, for any
// instant, the phase it falls in, the round and that phase's moments; the window, the hall view
// and the browser view all read the same answers (SessionMoments), so nothing drifts, and a
// restart resumes on the right second from the stored anchor alone.
//
// Every instant is in milliseconds since 1970-01-01T00:00:00 UTC. The rhythm is the clock's:
// a round begins on the whole second of the tick that reaches the end of its change pause, so
// each next start is the end of the pause rounded up to a whole second.

#include <QString>
#include <QtGlobal>

#include <optional>

enum class SessionPhase {
    Stopped, // the clock does not count (Stop pressed, or the session not begun)
    Round,   // a round is played
    Change,  // the change pause after a round
    Break,   // the break after the round `breakAfterRound`, in place of its change pause
    Held,    // the count is held ("P"); `heldPhase` tells the phase it is held in
    Ended,   // after the last round's period end
};

struct SessionPlan {
    int rounds = 0;               // Runden: 0 is the endless clock
    qint64 firstRoundExtraMs = 0; // ErsteRundeZusatzSek: the first round is longer by this
    int breakAfterRound = 0;      // PauseNachRunde: 0 for none
    qint64 breakMs = 0;           // PauseSek
    QString breakText;            // PauseText
    qint64 periodMs = 0;          // the round's length (the panel's period)
    qint64 warningMs = 0;         // the pre-warning from the round's start; 0 for none
    qint64 changeMs = 0;          // the change pause
    bool countdown = false;       // the count runs down to the round's end

    bool endless() const { return rounds == 0; }
    // Names the plan an anchor was made for; a stored anchor of another plan does not resume.
    QString key() const;
};

// Where the session stands, as far as it is not fixed by the plan: the round the anchor counts
// from and the time added, taken off and held in it and in the pause after it. Every command
// moves the anchor to the round the instant is in, so these few values say it all.
struct SessionAnchor {
    qint64 sessionStartMs = 0; // the instant round 1 began
    int round = 1;             // the round the anchor counts from
    qint64 roundStartMs = 0;   // the instant it began
    qint64 roundAddedMs = 0;   // added (+) and taken off (-) in that round
    qint64 roundHeldMs = 0;    // held in that round, continued since
    qint64 pauseAddedMs = 0;   // the same for its change pause or break
    qint64 pauseHeldMs = 0;
    std::optional<qint64> heldSinceMs; // held now, since this instant
    bool counting = false;             // Start pressed and not stopped since
    bool begun = false;                // a session has begun (the anchor means something)

    bool operator==(const SessionAnchor&) const = default;
};

// What a display needs of one instant. Moments are instants; 0 means none.
struct SessionMoments {
    SessionPhase phase = SessionPhase::Stopped;
    SessionPhase heldPhase = SessionPhase::Round; // under Held: Round, Change or Break
    SessionPhase planPhase = SessionPhase::Round; // the plan's phase, counting or not
    int round = 0;  // the round played; in a pause the one just ended; once ended the last
    int rounds = 0; // the plan's rounds, 0 endless
    bool countdown = false;
    qint64 roundStart = 0; // the count's start: the round's start moved by the time held
    qint64 roundEnd = 0;   // the alarm
    qint64 warning = 0;    // the pre-warning, 0 for none
    qint64 nextStart = 0;  // the next round's start; 0 after the last round
    qint64 sessionEnd = 0; // the last round's end; 0 for the endless clock
    qint64 heldSince = 0;  // when the hold began, 0 when not held
    qint64 countMs = 0;    // the count at the instant's whole second (its magnitude is shown)
    QString countText;     // the count: "07:00", "1:07:00" from an hour on
    QString roundText;     // "Runde 3 von 8", "Wechsel zu Runde 4 von 8", "Sitzung beendet" ...
    QString breakText;     // during the break its label, else empty
    QString endText;       // "Ende ca. 21:40"; "Ende 21:40" once ended; empty when endless
    // The one line the window and the hall view show: break label, round, end.
    QString line() const;
};

// "21:40": the local time of day of an instant to the nearest minute, in the time zone of the
// process (daylight saving time as it is at that instant).
QString localMinuteText(qint64 msecsSinceEpoch);

class SessionModel {
public:
    explicit SessionModel(SessionPlan plan = {}) : plan_(std::move(plan)) {}

    const SessionPlan& plan() const { return plan_; }
    // A new plan keeps the anchor; the window begins the current round anew after it.
    void setPlan(const SessionPlan& plan) { plan_ = plan; }
    const SessionAnchor& anchor() const { return anchor_; }
    void setAnchor(const SessionAnchor& anchor) { anchor_ = anchor; }

    // The answers for an instant.
    SessionMoments at(qint64 instant) const;

    // Commands. Each moves the anchor; the caller stores it.
    void begin(qint64 instant);        // round 1 begins at `instant`
    void restartRound(qint64 instant); // the current round begins anew, same number
    void setCounting(bool on, qint64 instant);
    // Adds (or with a negative value takes off) time in the current round or pause; the later
    // moments move with it. Taking off more than is left ends the phase at the next second.
    void adjust(qint64 instant, qint64 deltaMs);
    void hold(qint64 instant);
    void resume(qint64 instant);
    bool held() const { return anchor_.heldSinceMs.has_value(); }
    bool ended(qint64 instant) const;

    // Why a stored anchor cannot resume now: another plan's, in the future, out of range. Empty
    // when it can.
    static QString anchorProblem(const SessionPlan& plan, const QString& storedKey,
                                 const SessionAnchor& anchor, qint64 now);

private:
    struct RoundTimes {
        int round;
        qint64 start;      // as begun
        qint64 countStart; // start + held
        qint64 end;
        qint64 next; // 0 after the last round
    };
    qint64 roundLength(int round) const;
    qint64 pauseAfter(int round) const; // -1 after the last round
    RoundTimes anchorRound(qint64 instant) const;
    RoundTimes roundAt(qint64 instant) const;
    void rebase(qint64 instant);

    SessionPlan plan_;
    SessionAnchor anchor_;
};
