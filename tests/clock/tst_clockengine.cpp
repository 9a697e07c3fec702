// SPDX-License-Identifier: GPL-3.0-or-later
// The clock engine in the real window: the moments SetTimer fixes, and the tick over whole
// cycles with its pre-warning, alarm and next start. The tests set the time; nothing sleeps.

#include "ClockFixture.h"

#include "common/Moments.h"
#include "time/TimeOfDay.h"
#include "widgets/CheckBox.h"
#include "widgets/TMultiBaseEdit.h"

#include <QLocale>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <functional>

namespace {
qint64 ms(TDateTime duration) {
    return testsupport::msecsOf(duration);
}

// The three times of the cycle that the panel sets.
enum class CycleTime { Periode, Warnung, Pause };

ZeitTyp& cycleTime(TfrmClock& f, CycleTime which) {
    switch (which) {
    case CycleTime::Periode:
        return f.Periode;
    case CycleTime::Warnung:
        return f.Warnung;
    case CycleTime::Pause:
        break;
    }
    return f.Pause;
}

void setCycle(TfrmClock& f, ZeitTyp period, ZeitTyp warning, ZeitTyp pause) {
    f.Periode = period;
    f.Warnung = warning;
    f.Pause = pause;
}
} // namespace

Q_DECLARE_METATYPE(CycleTime)

class TestClockEngine : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { ClockFixture::pinTimeZone(); }

    void setTimerFixesTheMoments_data();
    void setTimerFixesTheMoments();
    void refusedTextLeavesLaterMoments_data();
    void refusedTextLeavesLaterMoments();
    void secondSetTimerMovesAllMoments();
    void separatorFollowsTheLocale();

    void tickOverWholeCycles_data();
    void tickOverWholeCycles();
    void preWarningInPeriodEndSecondGivesOnlyTheAlarm();
    void noAlarmWhileThePeriodEndIsNotSet();
    void stoppedOnlyTheTimeOfDayMoves();
    void lateTimerMissesTheAlarmButNotTheNextStart();
    void cycleBegunInATickStartsOnItsWholeSecond();
    void soundThatCannotOpenIsShownAndTheClockGoesOn();
    void longSoundDelaysTheNextCycle();
    void eachCommandWritesTheDisplayOnce();
};

void TestClockEngine::setTimerFixesTheMoments_data() {
    QTest::addColumn<ZeitTyp>("period");
    QTest::addColumn<ZeitTyp>("warning");
    QTest::addColumn<ZeitTyp>("pause");
    QTest::addColumn<qint64>("periodEnd");                // ms after the start
    QTest::addColumn<std::optional<qint64>>("warningAt"); // ms after the start, if set
    QTest::addColumn<qint64>("nextStart");                // ms after the start
    const std::optional<qint64> notSet;
    const auto set = [](qint64 msecs) { return std::optional<qint64>(msecs); };
    QTest::newRow("typical round 0:7:0, 5:0, 1:0")
        << ZeitTyp{0, 7, 0} << ZeitTyp{0, 5, 0} << ZeitTyp{0, 1, 0} << 420'000LL << set(300'000)
        << 480'000LL;
    QTest::newRow("period 0:0:0") << ZeitTyp{} << ZeitTyp{} << ZeitTyp{0, 1, 0} << 0LL << notSet
                                  << 60'000LL;
    QTest::newRow("pause 0:0") << ZeitTyp{0, 7, 0} << ZeitTyp{0, 5, 0} << ZeitTyp{} << 420'000LL
                               << set(300'000) << 420'000LL;
    QTest::newRow("warning 0:0") << ZeitTyp{0, 7, 0} << ZeitTyp{} << ZeitTyp{0, 1, 0} << 420'000LL
                                 << notSet << 480'000LL;
    QTest::newRow("1:30:0") << ZeitTyp{1, 30, 0} << ZeitTyp{0, 0, 30} << ZeitTyp{0, 59, 59}
                            << 5'400'000LL << set(30'000) << 8'999'000LL;
    QTest::newRow("warning beyond the period")
        << ZeitTyp{0, 1, 0} << ZeitTyp{0, 2, 0} << ZeitTyp{0, 5, 0} << 60'000LL << set(120'000)
        << 360'000LL;
}

void TestClockEngine::setTimerFixesTheMoments() {
    QFETCH(ZeitTyp, period);
    QFETCH(ZeitTyp, warning);
    QFETCH(ZeitTyp, pause);
    QFETCH(qint64, periodEnd);
    QFETCH(std::optional<qint64>, warningAt);
    QFETCH(qint64, nextStart);
    ClockFixture fx;
    TfrmClock& f = fx.create();
    setCycle(f, period, warning, pause);
    fx.clock.set(ClockFixture::base() + 250);
    f.SetTimer();
    QCOMPARE(ClockFixture::ms(f.StartZeit), ClockFixture::at(250));
    QCOMPARE(ms(f.PeriodeEnde - f.StartZeit), periodEnd);
    if (warningAt)
        QCOMPARE(ms(f.WarnungZeit - f.StartZeit), *warningAt);
    else
        QCOMPARE(ms(f.WarnungZeit), 0);
    QCOMPARE(ms(f.NaechsterStart - f.StartZeit), nextStart);
    QVERIFY(!fx.countIsRed());
}

void TestClockEngine::refusedTextLeavesLaterMoments_data() {
    QTest::addColumn<CycleTime>("which");
    QTest::addColumn<ZeitTyp>("bad");
    QTest::addColumn<QString>("message");
    QTest::newRow("period of 24 hours") << CycleTime::Periode << ZeitTyp{24, 0, 0}
                                        << QStringLiteral("'24:0:0' ist keine gültige Uhrzeit");
    QTest::newRow("period of 60 minutes") << CycleTime::Periode << ZeitTyp{0, 60, 0}
                                          << QStringLiteral("'0:60:0' ist keine gültige Uhrzeit");
    QTest::newRow("period minutes from a typed -5")
        << CycleTime::Periode << ZeitTyp{0, 65531, 0}
        << QStringLiteral("'0:65531:0' ist keine gültige Uhrzeit");
    QTest::newRow("warning of 60 seconds") << CycleTime::Warnung << ZeitTyp{0, 0, 60}
                                           << QStringLiteral("'0:0:60' ist keine gültige Uhrzeit");
    QTest::newRow("pause of 75 minutes") << CycleTime::Pause << ZeitTyp{0, 75, 0}
                                         << QStringLiteral("'0:75:0' ist keine gültige Uhrzeit");
}

void TestClockEngine::refusedTextLeavesLaterMoments() {
    QFETCH(CycleTime, which);
    QFETCH(ZeitTyp, bad);
    QFETCH(QString, message);
    ClockFixture fx;
    TfrmClock& f = fx.create();
    setCycle(f, {0, 7, 0}, {0, 5, 0}, {0, 1, 0});
    f.SetTimer();
    f.WarnungAnzeigen();
    const TDateTime periodEnd = f.PeriodeEnde, warningTime = f.WarnungZeit,
                    nextStart = f.NaechsterStart;

    fx.clock.advance(5000);
    cycleTime(f, which) = bad;
    try {
        f.SetTimer();
        QFAIL("SetTimer took a text that is no time of day");
    } catch (const EConvertError& e) {
        QCOMPARE(e.message(), message);
    }
    QCOMPARE(ClockFixture::ms(f.StartZeit), ClockFixture::ms(Now()));
    // The moments fixed before the refused time follow the new start; the rest stay.
    QCOMPARE(ms(f.PeriodeEnde - periodEnd), which == CycleTime::Periode ? 0 : 5000);
    QCOMPARE(ms(f.WarnungZeit - warningTime), which == CycleTime::Pause ? 5000 : 0);
    QCOMPARE(ms(f.NaechsterStart - nextStart), 0);
    QVERIFY2(fx.countIsRed(), "a refused text leaves the colour of the count");
}

void TestClockEngine::secondSetTimerMovesAllMoments() {
    ClockFixture fx;
    TfrmClock& f = fx.create();
    setCycle(f, {0, 7, 0}, {0, 5, 0}, {0, 1, 0});
    f.SetTimer();
    const TDateTime s = f.StartZeit, p = f.PeriodeEnde, w = f.WarnungZeit, n = f.NaechsterStart;
    fx.clock.advance(3000);
    f.SetTimer();
    for (const auto& [after, old] : {std::pair{f.StartZeit, s}, std::pair{f.PeriodeEnde, p},
                                     std::pair{f.WarnungZeit, w}, std::pair{f.NaechsterStart, n}})
        QCOMPARE(ms(after - old), 3000);
}

void TestClockEngine::separatorFollowsTheLocale() {
    ClockFixture fx;
    TfrmClock& f = fx.create();
    QCOMPARE(f.timeSeparator(), u':');
    QLocale::setDefault(QLocale(QLocale::Finnish, QLocale::Finland));
    QEvent change(QEvent::LocaleChange);
    QCoreApplication::sendEvent(&f, &change);
    QLocale::setDefault(QLocale::c());
    QCOMPARE(f.timeSeparator(), u'.');
    setCycle(f, {0, 75, 0}, {}, {});
    QVERIFY_THROWS_EXCEPTION(EConvertError, f.SetTimer());
    try {
        f.SetTimer();
    } catch (const EConvertError& e) {
        QCOMPARE(e.message(), QStringLiteral("'0.75.0' ist keine gültige Uhrzeit"));
    }
    setCycle(f, {0, 7, 0}, {}, {});
    f.SetTimer();
    QCOMPARE(ms(f.PeriodeEnde - f.StartZeit), 420'000);
}

// A cycle of 10 s with a pre-warning at 6 s and a pause of 3 s, started at 0.300 s; the
// timer ticks 2 ms after each second. Columns list the tick's seconds 1, 2, 3, ...
void TestClockEngine::tickOverWholeCycles_data() {
    QTest::addColumn<bool>("countdown");
    QTest::addColumn<QString>("seconds"); // the count's seconds after each tick
    // In both directions: red from the pre-warning second until the next start; alarms in
    // the period-end seconds 10 and 24; the next cycles begin at the ticks 14 and 27.
    QTest::newRow("countdown") << true
                               << QStringLiteral("09 08 07 06 05 04 03 02 01 00 00 01 02 03 "
                                                 "09 08 07 06 05 04 03 02 01 00 01 02 03 09");
    QTest::newRow("counting up") << false
                                 << QStringLiteral("00 01 02 03 04 05 06 07 08 09 10 11 12 13 "
                                                   "01 02 03 04 05 06 07 08 09 10 11 12 13 01");
}

void TestClockEngine::tickOverWholeCycles() {
    QFETCH(bool, countdown);
    QFETCH(QString, seconds);
    const QStringList expected = seconds.split(u' ');
    const QList<int> redTicks{6, 7, 8, 9, 10, 11, 12, 13, 20, 21, 22, 23, 24, 25, 26};
    const QList<int> alarmTicks{10, 24};
    const QList<int> cycleStarts{14, 27};

    ClockFixture fx;
    TfrmClock& f = fx.create();
    setCycle(f, {0, 0, 10}, {0, 0, 6}, {0, 0, 3});
    f.Countdown = countdown;
    fx.clock.set(ClockFixture::base() + 300);
    f.sbtStartClick();
    QVERIFY(f.Laeuft);

    int alarms = 0;
    QSignalSpy written(&f, &TfrmClock::displayWritten);
    for (int k = 1; k <= expected.size(); ++k) {
        const TDateTime start = f.StartZeit;
        written.clear();
        fx.tickAt(k * 1000LL + 2);
        const QString at = QStringLiteral("tick %1").arg(k);
        // Also the ticks that turn the count red or black: the hall view follows once a tick.
        QVERIFY2(written.count() == 1, qPrintable(at));
        QVERIFY2(fx.count() == QStringLiteral("00:00:") + expected[k - 1],
                 qPrintable(at + QStringLiteral(" shows ") + fx.count()));
        QVERIFY2(fx.countIsRed() == redTicks.contains(k), qPrintable(at));
        if (alarmTicks.contains(k))
            ++alarms;
        QVERIFY2(fx.sound->plays == alarms, qPrintable(at));
        QVERIFY2((f.StartZeit != start) == cycleStarts.contains(k), qPrintable(at));
        QCOMPARE(fx.timeOfDay(), QStringLiteral("10:00:%1").arg(k, 2, 10, QChar(u'0')));
    }
    QCOMPARE(fx.sound->closes, alarms);
    QVERIFY(fx.boxText().isEmpty());
}

void TestClockEngine::preWarningInPeriodEndSecondGivesOnlyTheAlarm() {
    ClockFixture fx;
    TfrmClock& f = fx.create();
    setCycle(f, {0, 0, 10}, {0, 0, 10}, {0, 0, 5});
    fx.clock.set(ClockFixture::base() + 300);
    f.sbtStartClick();
    for (int k = 1; k <= 12; ++k) {
        fx.tickAt(k * 1000LL + 2);
        QVERIFY(!fx.countIsRed());
    }
    QCOMPARE(fx.sound->plays, 1);
}

void TestClockEngine::noAlarmWhileThePeriodEndIsNotSet() {
    // A first Start whose period does not read leaves the period end unset, which decodes to
    // midnight: the tick at midnight must not take it for the period end.
    ClockFixture fx;
    TfrmClock& f = fx.create();
    setCycle(f, {0, 75, 0}, {}, {});
    fx.clock.set(ClockFixture::base());
    f.sbtStart->click();
    QVERIFY(f.Laeuft);
    QCOMPARE(ms(f.PeriodeEnde), 0);
    fx.closeBox();
    fx.tickAt(14 * 3'600'000LL + 2); // 00:00:00.002 on the next day
    QCOMPARE(fx.timeOfDay(), QStringLiteral("00:00:00"));
    QCOMPARE(fx.sound->plays, 0);
    QVERIFY(fx.sound->opened.isEmpty());
}

void TestClockEngine::stoppedOnlyTheTimeOfDayMoves() {
    ClockFixture fx;
    TfrmClock& f = fx.create();
    setCycle(f, {0, 0, 10}, {0, 0, 6}, {0, 0, 3});
    fx.clock.set(ClockFixture::base() + 300);
    f.sbtStartClick();
    for (int k = 1; k <= 4; ++k)
        fx.tickAt(k * 1000LL + 2);
    f.sbtStartClick();
    QVERIFY(!f.Laeuft);
    const QString count = fx.count();
    const TDateTime start = f.StartZeit;
    for (int k = 5; k <= 30; ++k) {
        fx.tickAt(k * 1000LL + 2);
        QCOMPARE(fx.count(), count);
        QCOMPARE(fx.timeOfDay(), QStringLiteral("10:00:%1").arg(k, 2, 10, QChar(u'0')));
    }
    QCOMPARE(fx.sound->plays, 0);
    QVERIFY(!fx.countIsRed());
    QCOMPARE(ClockFixture::ms(f.StartZeit), ClockFixture::ms(start));
}

void TestClockEngine::lateTimerMissesTheAlarmButNotTheNextStart() {
    ClockFixture fx;
    TfrmClock& f = fx.create();
    setCycle(f, {0, 0, 10}, {}, {0, 0, 3});
    fx.clock.set(ClockFixture::base() + 300);
    f.sbtStartClick();
    for (const qint64 t : {9'002LL, 11'010LL, 13'002LL})
        fx.tickAt(t);
    QCOMPARE(fx.sound->plays, 0);
    fx.tickAt(14'002);
    QCOMPARE(ClockFixture::ms(f.StartZeit), ClockFixture::at(14'000));
}

void TestClockEngine::cycleBegunInATickStartsOnItsWholeSecond() {
    ClockFixture fx;
    TfrmClock& f = fx.create();
    setCycle(f, {0, 0, 5}, {}, {0, 0, 1});
    fx.clock.set(ClockFixture::base() + 300);
    f.sbtStartClick();
    // The tick that begins the second cycle fires 3 ms after its second, the ones after it
    // 1 ms: the cycle starts on the whole second, so the third still begins on the tick of its
    // second and the count steps one second per tick.
    for (int k = 1; k <= 7; ++k)
        fx.tickAt(k * 1000LL + 3);
    QCOMPARE(ClockFixture::ms(f.StartZeit), ClockFixture::at(7'000));
    for (int k = 8; k <= 13; ++k) {
        fx.tickAt(k * 1000LL + 1);
        QCOMPARE(fx.count(), QStringLiteral("00:00:%1").arg(k - 7, 2, 10, QChar(u'0')));
    }
    QCOMPARE(ClockFixture::ms(f.StartZeit), ClockFixture::at(13'000));
    QCOMPARE(fx.sound->plays, 2);
}

void TestClockEngine::soundThatCannotOpenIsShownAndTheClockGoesOn() {
    ClockFixture fx;
    TfrmClock& f = fx.create();
    const QString refusal =
        QStringLiteral("Die Datei „c:\\quenzo\\ringin.wav“ wurde nicht gefunden.");
    fx.sound->refuseWith = refusal;
    // No pause: the tick of the period's end, after its alarm, also begins the next cycle.
    setCycle(f, {0, 0, 10}, {}, {});
    fx.clock.set(ClockFixture::base());
    f.sbtStartClick();
    for (int k = 1; k <= 10; ++k)
        fx.tickAt(k * 1000LL + 2);
    QCOMPARE(fx.boxText(), refusal);
    QCOMPARE(ClockFixture::ms(f.StartZeit), ClockFixture::at(0));
    QCOMPARE(fx.sound->closes, 0);
    fx.closeBox();

    fx.tickAt(11'002);
    QCOMPARE(ClockFixture::ms(f.StartZeit), ClockFixture::at(11'000));
    QVERIFY2(fx.boxText().isEmpty(), "the alarm of a cycle is not repeated");
    for (int k = 12; k <= 21; ++k)
        fx.tickAt(k * 1000LL + 2);
    QCOMPARE(fx.boxText(), refusal);
}

void TestClockEngine::longSoundDelaysTheNextCycle() {
    ClockFixture fx;
    TfrmClock& f = fx.create();
    fx.sound->whilePlaying = [&fx] { fx.clock.advance(5000); };
    setCycle(f, {0, 0, 10}, {}, {0, 0, 2});
    fx.clock.set(ClockFixture::base() + 300);
    f.sbtStartClick();
    for (int k = 1; k <= 10; ++k)
        fx.tickAt(k * 1000LL + 2);
    QCOMPARE(fx.sound->plays, 1);
    // The alarm held its tick for five seconds; the tick that follows it at once, through the
    // event loop, is the first after the sound and begins the next cycle on its second.
    QCOMPARE(ClockFixture::ms(f.StartZeit), ClockFixture::at(300));
    QCoreApplication::processEvents();
    QCOMPARE(ClockFixture::ms(f.StartZeit), ClockFixture::at(15'000));
}

// The commands that write the display labels or their colour tell the hall view once.
void TestClockEngine::eachCommandWritesTheDisplayOnce() {
    ClockFixture fx;
    TfrmClock& f = fx.create();
    QSignalSpy written(&f, &TfrmClock::displayWritten);
    const auto writesOnce = [&written](const char* command, const std::function<void()>& run) {
        written.clear();
        run();
        QVERIFY2(written.count() == 1, command);
    };
    writesOnce("the first Start", [&f] { f.sbtStartClick(); });
    f.sbtStartClick();
    writesOnce("Reset", [&f] { f.sbtResetClick(); });
    writesOnce("a time field", [&f] { f.edPeriodeM->SetValue(7); });
    writesOnce("the counting direction", [&f] { f.cbCountdown->SetChecked(true); });
}

QTEST_MAIN(TestClockEngine)
#include "tst_clockengine.moc"
