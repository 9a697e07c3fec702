// SPDX-License-Identifier: GPL-3.0-or-later
// The session model in whole milliseconds: which phase and round an instant falls in and the
// moments of that phase, after the commands the operator gives.

#include "session/SessionModel.h"

#include <QDateTime>
#include <QTest>
#include <QTimeZone>

#include <ctime>

using namespace Qt::StringLiterals;

namespace {

struct Command {
    enum Kind { Begin, Counting, Stop, Add, Take, Hold, Resume, Restart } kind;
    qint64 at; // ms after the row's zero
};

struct Expected {
    SessionPhase phase;
    int round;
    qint64 roundStart, roundEnd, warning, nextStart, sessionEnd; // ms after zero; -1: none (0)
    QString roundText;
    QString endText = {};   // empty: not checked
    QString countText = {}; // empty: not checked
    QString breakText = {};
};

// 24 December 2026 19:00:00 UTC, 20:00 in Berlin, where these rows run.
qint64 zeroOf(const QDateTime& local) {
    return local.toMSecsSinceEpoch();
}

const QTimeZone Berlin("Europe/Berlin");

// Three rounds of 7 minutes, the first 2 minutes longer, a pre-warning at 5 minutes, a change
// pause of 1 minute and a break of 10 minutes after round 2.
SessionPlan standardPlan() {
    SessionPlan p;
    p.rounds = 3;
    p.firstRoundExtraMs = 120'000;
    p.breakAfterRound = 2;
    p.breakMs = 600'000;
    p.breakText = u"Kaffeepause"_s;
    p.periodMs = 420'000;
    p.warningMs = 300'000;
    p.changeMs = 60'000;
    return p;
}

SessionPlan planNamed(const QString& name) {
    SessionPlan p = standardPlan();
    if (name == u"endless") {
        p.rounds = 0;
        p.firstRoundExtraMs = 0;
        p.breakAfterRound = 0;
    } else if (name == u"breakLast") {
        p.breakAfterRound = 3;
    } else if (name == u"countdown") {
        p.countdown = true;
    } else if (name == u"hour") {
        p.rounds = 1;
        p.firstRoundExtraMs = 0;
        p.breakAfterRound = 0;
        p.periodMs = 3'600'000;
        p.warningMs = 0;
    }
    return p;
}

} // namespace

Q_DECLARE_METATYPE(QList<Command>)
Q_DECLARE_METATYPE(Expected)

class TestSession : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        qputenv("TZ", "Europe/Berlin");
        tzset();
    }

    void moments_data();
    void moments();
    void notBegunIsStoppedWithNoMoments();
    void storedAnchorsThatDoNotResume_data();
    void storedAnchorsThatDoNotResume();
    void endlessYearsOnCostsOneStep();
};

void TestSession::moments_data() {
    QTest::addColumn<QString>("plan");
    QTest::addColumn<QDateTime>("zero"); // the whole second the session begins in
    QTest::addColumn<QList<Command>>("commands");
    QTest::addColumn<qint64>("instant");
    QTest::addColumn<Expected>("expected");

    const QDateTime evening(QDate(2026, 12, 24), QTime(20, 0), Berlin);
    // The session begins 250 ms into a second, as a press of Start does: the first round's
    // moments keep those milliseconds, and each next round begins on the whole second after
    // its pause, as the tick does.
    const QList<Command> started = {{Command::Begin, 250}, {Command::Counting, 250}};
    auto with = [&](std::initializer_list<Command> more) {
        QList<Command> c = started;
        c.append(more);
        return c;
    };
    using P = SessionPhase;
    const qint64 end3 = 2'041'000; // the standard plan's end: 20:34:01
    const QString ends = u"Ende ca. 20:34"_s;

    QTest::newRow("endless: round 11 after ten cycles")
        << u"endless"_s << evening << started << qint64(481'000 + 9 * 480'000 + 30'000)
        << Expected{P::Round,  11, 4'801'000,     5'221'000, 5'101'000,
                    5'281'000, -1, u"Runde 11"_s, u""_s,     u"00:30"_s};
    QTest::newRow("endless: the first change pause ends on the next whole second")
        << u"endless"_s << evening << started << qint64(480'999)
        << Expected{P::Change, 1, 250, 420'250, 300'250, 481'000, -1, u"Wechsel zu Runde 2"_s};
    QTest::newRow("round 1 with its extra two minutes")
        << u"standard"_s << evening << started << qint64(1'250)
        << Expected{P::Round,           1,    250,       540'250, 420'250, 601'000, end3,
                    u"Runde 1 von 3"_s, ends, u"00:00"_s};
    QTest::newRow("change pause after round 1")
        << u"standard"_s << evening << started << qint64(560'000)
        << Expected{P::Change, 1,         250,  540'250,
                    420'250,   601'000,   end3, u"Wechsel zu Runde 2 von 3"_s,
                    ends,      u"09:19"_s};
    QTest::newRow("round 2 begins on the whole second")
        << u"standard"_s << evening << started << qint64(601'000)
        << Expected{P::Round,           2,    601'000,   1'021'000, 901'000, 1'621'000, end3,
                    u"Runde 2 von 3"_s, ends, u"00:00"_s};
    QTest::newRow("the break after round 2")
        << u"standard"_s << evening << started << qint64(1'030'000)
        << Expected{P::Break,
                    2,
                    601'000,
                    1'021'000,
                    901'000,
                    1'621'000,
                    end3,
                    u"Runde 3 von 3 beginnt in 09:51"_s,
                    ends,
                    u""_s,
                    u"Kaffeepause"_s};
    QTest::newRow("the last millisecond of round 3")
        << u"standard"_s << evening << started << qint64(end3 - 1)
        << Expected{P::Round, 3, 1'621'000, end3, 1'921'000, -1, end3, u"Runde 3 von 3"_s, ends};
    QTest::newRow("the end after round 3")
        << u"standard"_s << evening << started << qint64(end3)
        << Expected{P::Ended,        3,         1'621'000, end3,
                    1'921'000,       -1,        end3,      u"Sitzung beendet"_s,
                    u"Ende 20:34"_s, u"07:00"_s};
    QTest::newRow("an instant long after the end")
        << u"standard"_s << evening << started << qint64(30LL * 86'400'000)
        << Expected{P::Ended,       3, 1'621'000, end3, 1'921'000, -1, end3, u"Sitzung beendet"_s,
                    u"Ende 20:34"_s};
    QTest::newRow("counting down, the end shows 00:00")
        << u"countdown"_s << evening << started << qint64(end3 + 5'000)
        << Expected{P::Ended, 3,         1'621'000, end3, 1'921'000, -1, end3, u"Sitzung beendet"_s,
                    u""_s,    u"00:00"_s};
    QTest::newRow("a break after the last round: the session ends at its period end")
        << u"breakLast"_s << evening << started << qint64(1'501'000)
        << Expected{P::Ended,       3,  1'081'000, 1'501'000,
                    1'381'000,      -1, 1'501'000, u"Sitzung beendet"_s,
                    u"Ende 20:25"_s};
    QTest::newRow("a break after the last round: round 2 has its change pause")
        << u"breakLast"_s << evening << started << qint64(1'050'000)
        << Expected{P::Change,
                    2,
                    601'000,
                    1'021'000,
                    901'000,
                    1'081'000,
                    1'501'000,
                    u"Wechsel zu Runde 3 von 3"_s,
                    u"Ende ca. 20:25"_s};

    QTest::newRow("+1 minute in round 2: the warning keeps its distance to the end")
        << u"standard"_s << evening << with({{Command::Add, 700'000}}) << qint64(1'050'000)
        << Expected{P::Round,
                    2,
                    601'000,
                    1'081'000,
                    961'000,
                    1'681'000,
                    end3 + 60'000,
                    u"Runde 2 von 3"_s,
                    u"Ende ca. 20:35"_s};
    QTest::newRow("-1 minute in round 2")
        << u"standard"_s << evening << with({{Command::Take, 700'000}}) << qint64(700'000)
        << Expected{P::Round,
                    2,
                    601'000,
                    961'000,
                    841'000,
                    1'561'000,
                    end3 - 60'000,
                    u"Runde 2 von 3"_s,
                    u"Ende ca. 20:33"_s};
    QTest::newRow("-1 minute with 20 s left ends the round at the next second")
        << u"standard"_s << evening << with({{Command::Take, 520'500}}) << qint64(520'500)
        << Expected{P::Round, 1, 250, 521'000, 401'000, 581'000, end3 - 20'000, u"Runde 1 von 3"_s};
    QTest::newRow("+1 minute in the change pause moves round 2")
        << u"standard"_s << evening << with({{Command::Add, 570'000}}) << qint64(661'000)
        << Expected{P::Round, 2,         661'000,       1'081'000,
                    961'000,  1'681'000, end3 + 60'000, u"Runde 2 von 3"_s};
    QTest::newRow("-1 minute in a change pause of one minute begins the round next second")
        << u"standard"_s << evening << with({{Command::Take, 570'000}}) << qint64(571'000)
        << Expected{P::Round, 2,         571'000,       991'000,
                    871'000,  1'591'000, end3 - 30'000, u"Runde 2 von 3"_s};
    QTest::newRow("+1 minute in the break")
        << u"standard"_s << evening << with({{Command::Add, 1'100'000}}) << qint64(1'100'000)
        << Expected{P::Break, 2,         601'000,         1'021'000,
                    901'000,  1'681'000, end3 + 60'000,   u"Runde 3 von 3 beginnt in 09:41"_s,
                    u""_s,    u""_s,     u"Kaffeepause"_s};
    QTest::newRow("-1 minute in the break")
        << u"standard"_s << evening << with({{Command::Take, 1'100'000}}) << qint64(1'561'000)
        << Expected{P::Round,  3,  1'561'000,     1'981'000,
                    1'861'000, -1, end3 - 60'000, u"Runde 3 von 3"_s};
    QTest::newRow("+1 minute twice in one round")
        << u"standard"_s << evening << with({{Command::Add, 700'000}, {Command::Add, 800'000}})
        << qint64(800'000) << Expected{P::Round,  2,         601'000,        1'141'000,
                                       1'021'000, 1'741'000, end3 + 120'000, u"Runde 2 von 3"_s};

    QTest::newRow("held across the period end: the count stands")
        << u"standard"_s << evening << with({{Command::Hold, 530'250}}) << qint64(545'000)
        << Expected{P::Held, 1,         15'000,        555'000,
                    435'000, 615'000,   end3 + 14'000, u"Runde 1 von 3 – angehalten"_s,
                    u""_s,   u"08:49"_s};
    QTest::newRow("held across the period end and continued")
        << u"standard"_s << evening << with({{Command::Hold, 530'250}, {Command::Resume, 560'250}})
        << qint64(565'000)
        << Expected{P::Round,
                    1,
                    30'250,
                    570'250,
                    450'250,
                    631'000,
                    end3 + 30'000,
                    u"Runde 1 von 3"_s,
                    u"Ende ca. 20:35"_s,
                    u"08:54"_s};
    QTest::newRow("held in the change pause and continued")
        << u"standard"_s << evening << with({{Command::Hold, 570'000}, {Command::Resume, 590'000}})
        << qint64(600'000)
        << Expected{P::Change, 1,       250,           540'250,
                    420'250,   621'000, end3 + 20'000, u"Wechsel zu Runde 2 von 3"_s};
    QTest::newRow("held in the break, the count to round 3 stands")
        << u"standard"_s << evening << with({{Command::Hold, 1'100'000}}) << qint64(1'700'000)
        << Expected{P::Held,         2,
                    601'000,         1'021'000,
                    901'000,         2'221'000,
                    end3 + 600'000,  u"Runde 3 von 3 beginnt in 08:41 – angehalten"_s,
                    u""_s,           u""_s,
                    u"Kaffeepause"_s};
    QTest::newRow("stopped and started again: the session ran on")
        << u"standard"_s << evening
        << with({{Command::Stop, 100'000}, {Command::Counting, 700'000}}) << qint64(700'000)
        << Expected{P::Round, 2, 601'000, 1'021'000, 901'000, 1'621'000, end3, u"Runde 2 von 3"_s};
    QTest::newRow("stopped: the plan's phase, not counting")
        << u"standard"_s << evening << with({{Command::Stop, 100'000}}) << qint64(700'000)
        << Expected{P::Stopped, 2,         601'000, 1'021'000,
                    901'000,    1'621'000, end3,    u"Runde 2 von 3"_s};
    QTest::newRow("Reset in round 2 begins it anew with its number")
        << u"standard"_s << evening << with({{Command::Stop, 800'000}, {Command::Restart, 800'500}})
        << qint64(801'000) << Expected{P::Stopped, 2,         800'500,        1'220'500,
                                       1'100'500,  1'821'000, end3 + 200'000, u"Runde 2 von 3"_s};

    // Over midnight the end is the next day's time of day.
    QTest::newRow("a day boundary")
        << u"standard"_s << QDateTime(QDate(2026, 12, 24), QTime(23, 40), Berlin) << started
        << qint64(1'250)
        << Expected{P::Round,           1, 250, 540'250, 420'250, 601'000, end3, u"Runde 1 von 3"_s,
                    u"Ende ca. 00:14"_s};
    // One round of an hour from 01:30 CET over the change to summer time: the round lasts an
    // hour of real time, and its end shows as the clocks on the wall will show it.
    QTest::newRow("a change to daylight saving time")
        << u"hour"_s << QDateTime(QDate(2027, 3, 28), QTime(1, 30), Berlin) << started
        << qint64(1'000)
        << Expected{P::Round,           1, 250, 3'600'250, -1, -1, 3'600'250, u"Runde 1 von 1"_s,
                    u"Ende ca. 03:30"_s};
    QTest::newRow("a change back from daylight saving time")
        << u"hour"_s << QDateTime(QDate(2026, 10, 25), QTime(2, 30), QTimeZone("UTC+02:00"))
        << started << qint64(1'000)
        << Expected{P::Round,           1, 250, 3'600'250, -1, -1, 3'600'250, u"Runde 1 von 1"_s,
                    u"Ende ca. 02:30"_s};
}

void TestSession::moments() {
    QFETCH(QString, plan);
    QFETCH(QDateTime, zero);
    QFETCH(QList<Command>, commands);
    QFETCH(qint64, instant);
    QFETCH(Expected, expected);

    const qint64 z = zeroOf(zero);
    SessionModel session(planNamed(plan));
    for (const Command& c : commands) {
        switch (c.kind) {
        case Command::Begin:
            session.begin(z + c.at);
            break;
        case Command::Counting:
            session.setCounting(true, z + c.at);
            break;
        case Command::Stop:
            session.setCounting(false, z + c.at);
            break;
        case Command::Add:
            session.adjust(z + c.at, 60'000);
            break;
        case Command::Take:
            session.adjust(z + c.at, -60'000);
            break;
        case Command::Hold:
            session.hold(z + c.at);
            break;
        case Command::Resume:
            session.resume(z + c.at);
            break;
        case Command::Restart:
            session.restartRound(z + c.at);
            break;
        }
    }
    const SessionMoments m = session.at(z + instant);
    const auto rel = [z](qint64 moment) { return moment == 0 ? -1 : moment - z; };
    QCOMPARE(m.phase, expected.phase);
    QCOMPARE(m.round, expected.round);
    QCOMPARE(rel(m.roundStart), expected.roundStart);
    QCOMPARE(rel(m.roundEnd), expected.roundEnd);
    QCOMPARE(rel(m.warning), expected.warning);
    QCOMPARE(rel(m.nextStart), expected.nextStart);
    QCOMPARE(rel(m.sessionEnd), expected.sessionEnd);
    QCOMPARE(m.roundText, expected.roundText);
    QCOMPARE(m.breakText, expected.breakText);
    if (!expected.endText.isEmpty())
        QCOMPARE(m.endText, expected.endText);
    if (!expected.countText.isEmpty())
        QCOMPARE(m.countText, expected.countText);
}

void TestSession::notBegunIsStoppedWithNoMoments() {
    const SessionModel session(standardPlan());
    const SessionMoments m = session.at(1'800'000'000'000);
    QCOMPARE(m.phase, SessionPhase::Stopped);
    QCOMPARE(m.round, 0);
    QCOMPARE(m.roundEnd, 0);
    QCOMPARE(m.line(), QString());
}

void TestSession::storedAnchorsThatDoNotResume_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<SessionAnchor>("anchor");
    QTest::addColumn<QString>("problem");

    const qint64 now = 1'800'000'000'000;
    SessionAnchor good;
    good.begun = true;
    good.counting = true;
    good.sessionStartMs = now - 3'600'000;
    good.round = 2;
    good.roundStartMs = now - 600'000;
    const QString key = standardPlan().key();
    const QString invalid = u"Der gespeicherte Stand der Sitzung ist ungültig"_s;
    auto changed = [&](auto change) {
        SessionAnchor a = good;
        change(a);
        return a;
    };
    QTest::newRow("resumes") << key << good << QString();
    QTest::newRow("another plan")
        << u"4/0/0/0/420000/0/60000"_s << good
        << u"Der gespeicherte Stand der Sitzung gehört zu einem anderen Turnierplan"_s;
    QTest::newRow("in the future")
        << key << changed([&](SessionAnchor& a) { a.roundStartMs = now + 3'600'000; })
        << u"Der gespeicherte Stand der Sitzung liegt in der Zukunft"_s;
    QTest::newRow("held since the future")
        << key << changed([&](SessionAnchor& a) { a.heldSinceMs = now + 120'000; })
        << u"Der gespeicherte Stand der Sitzung liegt in der Zukunft"_s;
    QTest::newRow("far in the past") << key << changed([&](SessionAnchor& a) {
        a.sessionStartMs = a.roundStartMs = -4'000'000'000'000'000'000;
    }) << u"Der gespeicherte Stand der Sitzung ist älter als eine Woche"_s;
    QTest::newRow("a round beyond the plan")
        << key << changed([](SessionAnchor& a) { a.round = 4; }) << invalid;
    QTest::newRow("round 0") << key << changed([](SessionAnchor& a) { a.round = 0; }) << invalid;
    QTest::newRow("a round begun before the session")
        << key << changed([&](SessionAnchor& a) { a.roundStartMs = a.sessionStartMs - 1; })
        << invalid;
    QTest::newRow("days added") << key << changed([](SessionAnchor& a) {
        a.roundAddedMs = 3 * 86'400'000LL;
    }) << invalid;
    QTest::newRow("time held below zero")
        << key << changed([](SessionAnchor& a) { a.pauseHeldMs = -1; }) << invalid;
}

void TestSession::storedAnchorsThatDoNotResume() {
    QFETCH(QString, key);
    QFETCH(SessionAnchor, anchor);
    QFETCH(QString, problem);
    QCOMPARE(SessionModel::anchorProblem(standardPlan(), key, anchor, 1'800'000'000'000), problem);
}

void TestSession::endlessYearsOnCostsOneStep() {
    // Ten years of seven-minute rounds: the rounds of one rhythm are skipped whole, and the
    // answer is the round the arithmetic gives.
    SessionModel session(planNamed(u"endless"_s));
    const qint64 z = 1'800'000'000'000;
    session.begin(z);
    session.setCounting(true, z);
    const qint64 later = z + 420'000 + 60'000 + 1'000'000LL * 480'000 + 10'000;
    const SessionMoments m = session.at(later);
    QCOMPARE(m.round, 1'000'002);
    QCOMPARE(m.roundStart, later - 10'000);
    QCOMPARE(m.phase, SessionPhase::Round);
}

QTEST_GUILESS_MAIN(TestSession)
#include "tst_session.moc"
