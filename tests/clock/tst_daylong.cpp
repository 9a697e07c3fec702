// SPDX-License-Identifier: GPL-3.0-or-later
// A whole tournament day in the real window: rounds of 7 minutes, a pre-warning at 5 minutes and
// a change pause of 1 minute, counting down, driven tick by tick through the window's second
// timer with the time set by the test. Then the same across midnight and across the two
// daylight-saving changes of Europe/Berlin, where the clock's local wall time jumps.

#include "ClockFixture.h"

#include "widgets/CheckBox.h"
#include "widgets/TMultiBaseEdit.h"

#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <functional>

namespace {
constexpr qint64 Hour = 3'600'000;

qint64 utc(int year, int month, int day, int h, int m, int s) {
    return QDateTime(QDate(year, month, day), QTime(h, m, s), Qt::UTC).toMSecsSinceEpoch();
}

int seconds(const QString& hhmmss) {
    const QStringList parts = hhmmss.split(u':');
    return (parts[0].toInt() * 60 + parts[1].toInt()) * 60 + parts[2].toInt();
}

// One cycle as the hall saw it. Ticks are numbered from the Start press: tick k falls in the
// k-th second after the second of the press.
struct Cycle {
    int beganAt = 0;        // 0: the Start press
    QList<int> warnings;    // ticks where the count turned dark red
    QList<int> alarms;      // ticks where the alarm played
    QList<int> counts;      // the count's seconds after each tick of this cycle
    QStringList alarmTimes; // the time of day shown at each alarm
    int endedAt = -1;       // the tick that began the next cycle; -1: still running
};

struct Session {
    QList<Cycle> cycles;
    QString timeOfDayFault; // the first tick whose time of day was not the clock's second
    // The count at the last tick before `changeAt` and at the first one after it.
    QString countBeforeChange, countAtChange;
};

// Sets the round through the panel's fields, presses Start at `origin` + 300 ms (an operator's
// press falls anywhere in a second) and lets the second timer fire `ticks` times, each
// `phase(k)` ms after its second begins.
Session runSession(ClockFixture& fx, qint64 origin, int ticks, const std::function<int(int)>& phase,
                   qint64 changeAt = -1) {
    TfrmClock& f = fx.create();
    f.edPeriodeH->SetValue(0);
    f.edPeriodeM->SetValue(7);
    f.edPeriodeS->SetValue(0);
    f.edWarnungM->SetValue(5);
    f.edWarnungS->SetValue(0);
    f.edPauseM->SetValue(1);
    f.edPauseS->SetValue(0);
    f.cbCountdown->SetChecked(true);
    f.edAlarmton->setText(QStringLiteral("/usr/share/sounds/alarm.wav"));

    fx.clock.set(origin + 300);
    f.timClock->start();
    f.sbtStart->click();

    Session s;
    s.cycles.append(Cycle{});
    TDateTime start = f.StartZeit;
    bool red = fx.countIsRed();
    int plays = fx.sound->plays;
    QString lastCount = fx.count();
    for (int k = 1; k <= ticks; ++k) {
        const qint64 t = origin + k * 1000LL + phase(k);
        fx.clock.set(t);
        f.timClock->fire();

        const QString expected = QDateTime::fromMSecsSinceEpoch(t).toString(u"HH:mm:ss");
        if (s.timeOfDayFault.isEmpty() && fx.timeOfDay() != expected)
            s.timeOfDayFault =
                QStringLiteral("tick %1 shows %2 at %3").arg(k).arg(fx.timeOfDay(), expected);
        if (changeAt >= 0 && t >= changeAt && t - 1000 < changeAt) {
            s.countBeforeChange = lastCount;
            s.countAtChange = fx.count();
        }
        lastCount = fx.count();

        // The tick that begins a cycle still shows the old cycle's count and signals.
        Cycle& c = s.cycles.last();
        c.counts.append(seconds(fx.count()));
        if (fx.sound->plays != plays) {
            c.alarms.append(k);
            c.alarmTimes.append(fx.timeOfDay());
            plays = fx.sound->plays;
        }
        const bool began = f.StartZeit != start;
        if (!red && fx.countIsRed() && !began)
            c.warnings.append(k);
        red = fx.countIsRed();
        if (began) {
            c.endedAt = k;
            s.cycles.append(Cycle{k, {}, {}, {}, {}, -1});
            start = f.StartZeit;
        }
    }
    return s;
}

// The count of an undisturbed cycle: 06:59 down to 00:00, then up through the pause to 01:00,
// the last value shown by the tick that begins the next cycle. A cycle begun by the Start press
// 300 ms into a second runs 300 ms past its last whole second, so it shows 00:00:00 twice
// (0.3 s before and 0.7 s after the period end) and lasts one tick longer.
QList<int> undisturbedCounts(bool startPress) {
    QList<int> v;
    for (int n = 419; n >= 0; --n)
        v.append(n);
    if (startPress)
        v.append(0);
    for (int n = 1; n <= 60; ++n)
        v.append(n);
    return v;
}

// Where an undisturbed cycle gives its signals and ends, in ticks after its beginning.
struct Plan {
    int warning, alarm, end;
};
Plan planOf(const Cycle& c) {
    const bool startPress = c.beganAt == 0;
    return {c.beganAt + 300, c.beganAt + 420, c.beganAt + (startPress ? 481 : 480)};
}

// Checks a cycle against the plan, as far as the run reached; returns what differs, empty when
// nothing does.
QString faultOf(const Cycle& c, int index, int ticks) {
    const Plan p = planOf(c);
    const QString at =
        QStringLiteral("round %1 (begun at tick %2): ").arg(index + 1).arg(c.beganAt);
    const auto list = [](const QList<int>& ks) {
        QStringList texts;
        for (const int k : ks)
            texts << QString::number(k);
        return texts.join(u',');
    };
    const QList<int> warnings = p.warning <= ticks ? QList<int>{p.warning} : QList<int>{};
    const QList<int> alarms = p.alarm <= ticks ? QList<int>{p.alarm} : QList<int>{};
    if (c.warnings != warnings)
        return at + QStringLiteral("pre-warnings at {%1}, due at {%2}")
                        .arg(list(c.warnings), list(warnings));
    if (c.alarms != alarms)
        return at + QStringLiteral("alarms at {%1}, due at {%2}").arg(list(c.alarms), list(alarms));
    const int end = p.end <= ticks ? p.end : -1;
    if (c.endedAt != end)
        return at +
               QStringLiteral("next round began at tick %1, due at %2").arg(c.endedAt).arg(end);
    return {};
}

// The places where the count skipped or repeated a second, against an undisturbed cycle.
int countFaults(const Cycle& c) {
    const QList<int> want = undisturbedCounts(c.beganAt == 0);
    int faults = 0;
    for (qsizetype i = 0; i < c.counts.size(); ++i)
        faults += i >= want.size() || c.counts[i] != want[i];
    return faults;
}
} // namespace

class TestDayLong : public QObject {
    Q_OBJECT
private slots:
    void roundsRunOnTime_data();
    void roundsRunOnTime();
    void daylightSavingChange_data();
    void daylightSavingChange();
};

void TestDayLong::roundsRunOnTime_data() {
    QTest::addColumn<qint64>("origin");
    QTest::addColumn<int>("ticks");
    QTest::addColumn<int>("rounds");       // rounds whose alarm is due in the run
    QTest::addColumn<QString>("alarmAt");  // a time of day at which an alarm must play
    QTest::addColumn<int>("latencyRange"); // the timer fires 0 .. n-1 ms late, 0: on time

    // From 10:00:00 to 10:00:00 the next day: 86,400 ticks hold 180 rounds of 8:00 with their
    // pre-warnings and alarms; the last one's pause ends on the tick after.
    QTest::newRow("24 hours") << utc(2026, 12, 24, 10, 0, 0) << 86'400 << 180
                              << QStringLiteral("09:59:01") << 0;
    // The fourth round's alarm falls on 00:00:00, the time of day that decodes like an
    // unset moment.
    QTest::newRow("across midnight")
        << utc(2026, 12, 24, 23, 28, 59) << 3'841 << 8 << QStringLiteral("00:00:00") << 0;
    // A loaded desktop wakes the timer a few milliseconds late, a little differently each time.
    QTest::newRow("24 hours, timer 0-3 ms late")
        << utc(2026, 12, 24, 10, 0, 0) << 86'400 << 180 << QStringLiteral("09:59:01") << 4;
}

void TestDayLong::roundsRunOnTime() {
    QFETCH(qint64, origin);
    QFETCH(int, ticks);
    QFETCH(int, rounds);
    QFETCH(QString, alarmAt);
    QFETCH(int, latencyRange);
    ClockFixture::pinTimeZone();
    ClockFixture fx;
    const auto phase = [latencyRange](int k) {
        return latencyRange ? (k * 7919) % latencyRange : 0;
    };
    const Session s = runSession(fx, origin, ticks, phase);

    QVERIFY2(s.timeOfDayFault.isEmpty(), qPrintable(s.timeOfDayFault));
    // Rounds whose alarm fell into the run; a round begun by the last ticks has none yet.
    int alarmed = 0;
    bool alarmSeen = false;
    int countFaultsTotal = 0;
    for (qsizetype i = 0; i < s.cycles.size(); ++i) {
        const Cycle& c = s.cycles[i];
        const QString fault = faultOf(c, int(i), ticks);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        alarmed += planOf(c).alarm <= ticks;
        alarmSeen = alarmSeen || c.alarmTimes.contains(alarmAt);
        countFaultsTotal += countFaults(c);
    }
    QCOMPARE(alarmed, rounds);
    QVERIFY2(alarmSeen, qPrintable(QStringLiteral("no alarm at ") + alarmAt));
    QCOMPARE(fx.sound->plays, rounds);
    QCOMPARE(fx.sound->closes, rounds);
    QVERIFY(fx.boxText().isEmpty());

    // However late within its second the timer fires, the count steps one second per tick.
    QCOMPARE(countFaultsTotal, 0);
}

// Berlin's clocks go back from 03:00 to 02:00 on 25 October 2026 (01:00 UTC) and forward from
// 02:00 to 03:00 on 29 March 2026 (01:00 UTC). Each row presses Start so that the 15th round is
// the one in play at the change: it begins 4:00 before the change, which then falls inside its
// period, or 7:30 before, inside its change pause.
//
// The hall runs rounds of real minutes: every round keeps its 7 + 1 minutes, its one pre-warning
// and its one alarm, and the count runs on through the change; only the time of day jumps.
void TestDayLong::daylightSavingChange_data() {
    QTest::addColumn<qint64>("origin");    // the second of the Start press, 14 rounds before
    QTest::addColumn<qint64>("change");    // the instant of the change
    QTest::addColumn<int>("length");       // ticks of the 15th round
    QTest::addColumn<QList<int>>("warn");  // its pre-warnings, ticks after its beginning
    QTest::addColumn<QList<int>>("alarm"); // its alarms, ticks after its beginning
    QTest::addColumn<QString>("before");   // the count before the change
    QTest::addColumn<QString>("after");    // the count at the first tick after it

    const qint64 back = utc(2026, 10, 25, 1, 0, 0);
    const qint64 forward = utc(2026, 3, 29, 1, 0, 0);
    // Round 15 begins 1:52 after the Start press (481 + 13 * 480 ticks).
    const qint64 toRound15 = 1 * Hour + 52 * 60'000 + 1000;
    QTest::newRow("back, inside the period")
        << back - 240'000 - toRound15 << back << 480 << QList<int>{300} << QList<int>{420}
        << QStringLiteral("00:03:01") << QStringLiteral("00:03:00");
    QTest::newRow("back, inside the pause")
        << back - 450'000 - toRound15 << back << 480 << QList<int>{300} << QList<int>{420}
        << QStringLiteral("00:00:29") << QStringLiteral("00:00:30");
    QTest::newRow("forward, inside the period")
        << forward - 240'000 - toRound15 << forward << 480 << QList<int>{300} << QList<int>{420}
        << QStringLiteral("00:03:01") << QStringLiteral("00:03:00");
    QTest::newRow("forward, inside the pause")
        << forward - 450'000 - toRound15 << forward << 480 << QList<int>{300} << QList<int>{420}
        << QStringLiteral("00:00:29") << QStringLiteral("00:00:30");
}

void TestDayLong::daylightSavingChange() {
    QFETCH(qint64, origin);
    QFETCH(qint64, change);
    QFETCH(int, length);
    QFETCH(QList<int>, warn);
    QFETCH(QList<int>, alarm);
    QFETCH(QString, before);
    QFETCH(QString, after);
    ClockFixture::pinTimeZone("Europe/Berlin");
    ClockFixture fx;
    // Fourteen rounds, the 15th, and two more.
    const int ticks = 481 + 13 * 480 + length + 2 * 480;
    const Session s = runSession(
        fx, origin, ticks, [](int) { return 0; }, change);
    ClockFixture::pinTimeZone();

    QVERIFY2(s.timeOfDayFault.isEmpty(), qPrintable(s.timeOfDayFault));
    QCOMPARE(s.cycles.size(), 18);
    const Cycle& c = s.cycles[14];
    QCOMPARE(c.endedAt - c.beganAt, length);
    const auto relative = [&c](QList<int> ticksOf) {
        for (int& k : ticksOf)
            k -= c.beganAt;
        return ticksOf;
    };
    QCOMPARE(relative(c.warnings), warn);
    QCOMPARE(relative(c.alarms), alarm);
    QCOMPARE(s.countBeforeChange, before);
    QCOMPARE(s.countAtChange, after);
    // The rounds before and after the change run as on any other day.
    for (const int i : {0, 1, 13, 15, 16}) {
        const QString fault = faultOf(s.cycles[i], i, ticks);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        QCOMPARE(countFaults(s.cycles[i]), 0);
    }
}

QTEST_MAIN(TestDayLong)
#include "tst_daylong.moc"
