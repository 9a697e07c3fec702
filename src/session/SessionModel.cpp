// SPDX-License-Identifier: GPL-3.0-or-later
#include "session/SessionModel.h"

#include "time/Clock.h"

#include <QStringList>

#include <ctime>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 MsPerSecond = 1000;
constexpr qint64 MsPerDay = 86'400'000;

// The tick reaches an instant at the start of the second it falls in, or at the next one.
qint64 ceilSecond(qint64 instant) {
    const qint64 start = secondStartMs(instant);
    return start == instant ? start : start + MsPerSecond;
}

QString twoDigits(qint64 n) {
    return QString::number(n).rightJustified(2, u'0');
}

// "07:00", "1:07:00" from an hour on; the magnitude of a negative count.
QString durationText(qint64 ms) {
    const qint64 s = (ms < 0 ? -ms : ms) / MsPerSecond;
    const QString minSec = twoDigits(s / 60 % 60) + u':' + twoDigits(s % 60);
    return s >= 3600 ? QString::number(s / 3600) + u':' + minSec : minSec;
}

} // namespace

QString SessionPlan::key() const {
    return u"%1/%2/%3/%4/%5/%6/%7"_s.arg(rounds)
        .arg(firstRoundExtraMs)
        .arg(breakAfterRound)
        .arg(breakMs)
        .arg(periodMs)
        .arg(warningMs)
        .arg(changeMs);
}

QString SessionMoments::line() const {
    QStringList parts;
    for (const QString& part : {breakText, roundText, endText}) {
        if (!part.isEmpty())
            parts.append(part);
    }
    return parts.join(u" – "_s);
}

QString localMinuteText(qint64 msecsSinceEpoch) {
    // The nearest minute, then that minute's local time: a change of daylight saving time
    // between now and then shows as the hall's clocks will show it.
    const qint64 minute =
        (msecsSinceEpoch + 30'000) - ((msecsSinceEpoch + 30'000) % 60'000 + 60'000) % 60'000;
    const time_t t = static_cast<time_t>(minute / MsPerSecond);
    tm local{};
    localtime_r(&t, &local);
    return twoDigits(local.tm_hour) + u':' + twoDigits(local.tm_min);
}

qint64 SessionModel::roundLength(int round) const {
    return plan_.periodMs + (round == 1 ? plan_.firstRoundExtraMs : 0);
}

qint64 SessionModel::pauseAfter(int round) const {
    if (!plan_.endless() && round >= plan_.rounds)
        return -1;
    if (plan_.breakAfterRound > 0 && round == plan_.breakAfterRound)
        return plan_.breakMs;
    return plan_.changeMs;
}

SessionModel::RoundTimes SessionModel::anchorRound(qint64 instant) const {
    const SessionAnchor& a = anchor_;
    const qint64 length = roundLength(a.round);
    qint64 roundHeld = a.roundHeldMs;
    qint64 pauseHeld = a.pauseHeldMs;
    if (a.heldSinceMs) {
        const qint64 heldFor = qMax<qint64>(0, instant - *a.heldSinceMs);
        if (*a.heldSinceMs < a.roundStartMs + length + a.roundAddedMs + a.roundHeldMs)
            roundHeld += heldFor;
        else
            pauseHeld += heldFor;
    }
    RoundTimes r{};
    r.round = a.round;
    r.start = a.roundStartMs;
    r.countStart = a.roundStartMs + roundHeld;
    r.end = a.roundStartMs + length + a.roundAddedMs + roundHeld;
    const qint64 pause = pauseAfter(a.round);
    r.next = pause < 0 ? 0 : ceilSecond(r.end + pause + a.pauseAddedMs + pauseHeld);
    return r;
}

SessionModel::RoundTimes SessionModel::roundAt(qint64 instant) const {
    RoundTimes r = anchorRound(instant);
    while (r.next != 0 && instant >= r.next) {
        int m = r.round + 1;
        qint64 start = r.next;
        // Rounds with the same length and pause follow one another at one rhythm: skip them
        // whole, so an endless clock a year on costs no more than one in its first round.
        const qint64 cycle = plan_.periodMs + plan_.changeMs;
        if (m > 1 && cycle > 0 && (start + cycle) % MsPerSecond == 0) {
            qint64 uniform = instant - start >= cycle ? (instant - start) / cycle : 0;
            if (plan_.breakAfterRound >= m)
                uniform = qMin<qint64>(uniform, plan_.breakAfterRound - m);
            if (!plan_.endless())
                uniform = qMin<qint64>(uniform, plan_.rounds - m);
            uniform = qMin<qint64>(uniform, std::numeric_limits<int>::max() - m);
            if (uniform > 0) {
                start += uniform * cycle;
                m += static_cast<int>(uniform);
            }
        }
        r.round = m;
        r.start = start;
        r.countStart = start;
        r.end = start + roundLength(m);
        const qint64 pause = pauseAfter(m);
        r.next = pause < 0 ? 0 : ceilSecond(r.end + pause);
    }
    return r;
}

SessionMoments SessionModel::at(qint64 instant) const {
    SessionMoments m;
    m.rounds = plan_.rounds;
    m.countdown = plan_.countdown;
    if (!anchor_.begun)
        return m;

    const RoundTimes r = roundAt(instant);
    m.round = r.round;
    m.roundStart = r.countStart;
    m.roundEnd = r.end;
    m.warning = plan_.warningMs > 0 ? r.end - plan_.periodMs + plan_.warningMs : 0;
    m.nextStart = r.next;
    if (!plan_.endless()) {
        // The rounds after this one begin on whole seconds, one after another.
        qint64 end = r.end;
        if (r.round < plan_.rounds) {
            const qint64 later = plan_.rounds - r.round;
            end = r.next + later * plan_.periodMs + (later - 1) * plan_.changeMs;
            if (plan_.breakAfterRound > r.round && plan_.breakAfterRound < plan_.rounds)
                end += plan_.breakMs - plan_.changeMs;
        }
        m.sessionEnd = end;
    }

    if (!plan_.endless() && r.next == 0 && instant >= r.end)
        m.planPhase = SessionPhase::Ended;
    else if (instant < r.end)
        m.planPhase = SessionPhase::Round;
    else if (r.round == plan_.breakAfterRound)
        m.planPhase = SessionPhase::Break;
    else
        m.planPhase = SessionPhase::Change;

    const bool held = anchor_.heldSinceMs.has_value();
    if (m.planPhase == SessionPhase::Ended)
        m.phase = SessionPhase::Ended;
    else if (!anchor_.counting)
        m.phase = SessionPhase::Stopped;
    else if (held)
        m.phase = SessionPhase::Held;
    else
        m.phase = m.planPhase;
    m.heldPhase = m.planPhase;
    m.heldSince = held ? *anchor_.heldSinceMs : 0;

    // The count stands still while held: it is the count of the second the hold began, with the
    // round's moments as they were then.
    qint64 second = secondStartMs(instant);
    qint64 countStart = r.countStart;
    qint64 end = r.end;
    if (held && m.planPhase != SessionPhase::Ended) {
        second = secondStartMs(*anchor_.heldSinceMs);
        if (m.planPhase == SessionPhase::Round) {
            countStart -= instant - *anchor_.heldSinceMs;
            end -= instant - *anchor_.heldSinceMs;
        }
    }
    if (m.planPhase == SessionPhase::Ended)
        second = end;
    m.countMs = plan_.countdown ? end - second : second - countStart;
    m.countText = durationText(m.countMs);

    const QString of = plan_.endless() ? QString() : u" von %1"_s.arg(plan_.rounds);
    switch (m.planPhase) {
    case SessionPhase::Round:
        m.roundText = u"Runde %1"_s.arg(r.round) + of;
        break;
    case SessionPhase::Change:
        m.roundText = u"Wechsel zu Runde %1"_s.arg(r.round + 1) + of;
        break;
    case SessionPhase::Break:
        m.breakText = plan_.breakText;
        // Held, the next start moves on with the instant; the count to it stands.
        m.roundText = u"Runde %1"_s.arg(r.round + 1) + of + u" beginnt in "_s +
                      durationText(held ? r.next - (instant - *anchor_.heldSinceMs) - second
                                        : r.next - second);
        break;
    default:
        m.roundText = u"Sitzung beendet"_s;
        break;
    }
    if (m.phase == SessionPhase::Held)
        m.roundText += u" – angehalten"_s;
    if (!plan_.endless()) {
        m.endText = m.planPhase == SessionPhase::Ended
                        ? u"Ende "_s + localMinuteText(secondStartMs(m.sessionEnd))
                        : u"Ende ca. "_s + localMinuteText(m.sessionEnd);
    }
    return m;
}

bool SessionModel::ended(qint64 instant) const {
    return anchor_.begun && at(instant).planPhase == SessionPhase::Ended;
}

void SessionModel::begin(qint64 instant) {
    const bool counting = anchor_.counting;
    anchor_ = SessionAnchor{};
    anchor_.sessionStartMs = instant;
    anchor_.round = 1;
    anchor_.roundStartMs = instant;
    anchor_.counting = counting;
    anchor_.begun = true;
}

void SessionModel::restartRound(qint64 instant) {
    if (!anchor_.begun || ended(instant)) {
        begin(instant);
        return;
    }
    const RoundTimes r = roundAt(instant);
    const SessionAnchor old = anchor_;
    anchor_ = SessionAnchor{};
    anchor_.sessionStartMs = old.sessionStartMs;
    anchor_.round = r.round;
    anchor_.roundStartMs = instant;
    anchor_.counting = old.counting;
    anchor_.begun = true;
}

void SessionModel::setCounting(bool on, qint64 instant) {
    if (!on)
        resume(instant);
    if (on && !anchor_.begun)
        begin(instant);
    anchor_.counting = on;
}

void SessionModel::rebase(qint64 instant) {
    const RoundTimes r = roundAt(instant);
    if (r.round == anchor_.round)
        return;
    const qint64 sessionStart = anchor_.sessionStartMs;
    const bool counting = anchor_.counting;
    anchor_ = SessionAnchor{};
    anchor_.sessionStartMs = sessionStart;
    anchor_.round = r.round;
    anchor_.roundStartMs = r.start;
    anchor_.counting = counting;
    anchor_.begun = true;
}

void SessionModel::adjust(qint64 instant, qint64 deltaMs) {
    if (!anchor_.begun || ended(instant))
        return;
    rebase(instant);
    // What is taken off leaves the phase at least to the next tick, which then gives its alarm
    // or begins the next round.
    const qint64 earliest = secondStartMs(instant) + MsPerSecond;
    RoundTimes r = anchorRound(instant);
    if (instant < r.end) {
        anchor_.roundAddedMs += deltaMs;
        r = anchorRound(instant);
        if (r.end < earliest)
            anchor_.roundAddedMs += earliest - r.end;
    } else if (r.next != 0) {
        anchor_.pauseAddedMs += deltaMs;
        r = anchorRound(instant);
        if (r.next < earliest)
            anchor_.pauseAddedMs += earliest - r.next;
    }
}

void SessionModel::hold(qint64 instant) {
    if (!anchor_.begun || !anchor_.counting || held() || ended(instant))
        return;
    rebase(instant);
    anchor_.heldSinceMs = instant;
}

void SessionModel::resume(qint64 instant) {
    if (!held())
        return;
    const qint64 since = *anchor_.heldSinceMs;
    const qint64 heldFor = qMax<qint64>(0, instant - since);
    const qint64 roundEnd = anchor_.roundStartMs + roundLength(anchor_.round) +
                            anchor_.roundAddedMs + anchor_.roundHeldMs;
    if (since < roundEnd)
        anchor_.roundHeldMs += heldFor;
    else
        anchor_.pauseHeldMs += heldFor;
    anchor_.heldSinceMs.reset();
}

QString SessionModel::anchorProblem(const SessionPlan& plan, const QString& storedKey,
                                    const SessionAnchor& a, qint64 now) {
    if (!a.begun)
        return {};
    if (storedKey != plan.key())
        return u"Der gespeicherte Stand der Sitzung gehört zu einem anderen Turnierplan"_s;
    // A minute's grace for a clock that was set back a little since.
    const qint64 latest = now + 60'000;
    if (a.sessionStartMs > latest || a.roundStartMs > latest ||
        (a.heldSinceMs && *a.heldSinceMs > latest))
        return u"Der gespeicherte Stand der Sitzung liegt in der Zukunft"_s;
    if (a.sessionStartMs < now - 7 * MsPerDay)
        return u"Der gespeicherte Stand der Sitzung ist älter als eine Woche"_s;
    const bool inRange = a.round >= 1 && (plan.endless() || a.round <= plan.rounds) &&
                         a.roundStartMs >= a.sessionStartMs &&
                         (!a.heldSinceMs || *a.heldSinceMs >= a.roundStartMs) &&
                         qAbs(a.roundAddedMs) <= MsPerDay && qAbs(a.pauseAddedMs) <= MsPerDay &&
                         a.roundHeldMs >= 0 && a.roundHeldMs <= 7 * MsPerDay &&
                         a.pauseHeldMs >= 0 && a.pauseHeldMs <= 7 * MsPerDay;
    if (!inRange)
        return u"Der gespeicherte Stand der Sitzung ist ungültig"_s;
    return {};
}
