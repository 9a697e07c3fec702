// SPDX-License-Identifier: GPL-3.0-or-later
// The operator's panel and commands, through real clicks and keys on the shown window, with
// the time set by the test.

#include "ClockFixture.h"

#include "widgets/CheckBox.h"
#include "widgets/TMultiBaseEdit.h"

#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

namespace {
constexpr auto typeInto = &ClockFixture::typeInto;

void clearField(QLineEdit* field) {
    ClockFixture::enter(field);
    QTest::keyClick(field, Qt::Key_Backspace);
}
} // namespace

class TestPanel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { ClockFixture::pinTimeZone(); }
    void init();
    void cleanup() { fx.reset(); }

    void firstKeystrokesAtOpenReplaceTheField_data();
    void firstKeystrokesAtOpenReplaceTheField();
    void wholeSessionRunsFromTheStartButton();
    void startStopStartContinuesTheCycle();
    void resetThenStartCountsFromTheReset();
    void resetWithCountdownShowsThePeriod();
    void minusAloneAndNegativeEntries();
    void emptiedFieldGivesZero();
    void everyKeystrokeRunsTheHandler();
    void failedStartKeepsThePanelAndRetries();
    void alarmFieldNamesTheNextAlarm();
    void acceleratorsFollowTheEnabledState();
    void tabOrderAndLockedPanel();
    void stopHandsTheFirstFieldTheKeys();

private:
    TfrmClock& form() { return *fx->form; }
    QList<QWidget*> panel() {
        TfrmClock& f = form();
        return {f.sbtReset, f.gbPeriode, f.gbAlarm, f.gbPause, f.cbCountdown, f.edAlarmton};
    }
    void clickStart() { QTest::mouseClick(form().sbtStart, Qt::LeftButton); }

    std::unique_ptr<ClockFixture> fx;
};

void TestPanel::init() {
    fx = std::make_unique<ClockFixture>();
    fx->create().show();
    form().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form()));
}

void TestPanel::firstKeystrokesAtOpenReplaceTheField_data() {
    QTest::addColumn<QString>("keys");
    QTest::addColumn<int>("hours");
    QTest::newRow("2") << QStringLiteral("2") << 2;
    QTest::newRow("15") << QStringLiteral("15") << 15;
}

// The operator starts the program and types, without a click: the field that has the focus at
// open takes the keys in place of its "0". (Back from an error box the caret stays where it
// was: minusAloneAndNegativeEntries.)
void TestPanel::firstKeystrokesAtOpenReplaceTheField() {
    QFETCH(QString, keys);
    QFETCH(int, hours);
    TfrmClock& f = form();
    QCOMPARE(QApplication::focusWidget(), f.edPeriodeH);
    QTest::keyClicks(QApplication::focusWidget(), keys);
    QCOMPARE(f.edPeriodeH->text(), keys);
    QCOMPARE(f.Periode.Std, hours);
    QVERIFY(fx->boxText().isEmpty());
}

void TestPanel::wholeSessionRunsFromTheStartButton() {
    TfrmClock& f = form();
    typeInto(f.edPeriodeM, QStringLiteral("7"));
    typeInto(f.edWarnungM, QStringLiteral("5"));
    typeInto(f.edPauseM, QStringLiteral("1"));
    QTest::mouseClick(f.cbCountdown, Qt::LeftButton);
    QVERIFY(f.Countdown);
    fx->clock.set(ClockFixture::base() + 300);
    clickStart();
    QCOMPARE(f.sbtStart->text(), QStringLiteral("&Stoppen"));
    for (QWidget* w : panel())
        QVERIFY(!w->isEnabled());

    QList<int> turnedRed, alarms, cycleStarts;
    bool red = fx->countIsRed();
    for (int k = 1; k <= 3 * 480 + 2; ++k) {
        const TDateTime start = f.StartZeit;
        const int plays = fx->sound->plays;
        fx->tickAt(k * 1000LL + 2);
        if (fx->countIsRed() && !red)
            turnedRed << k;
        red = fx->countIsRed();
        if (fx->sound->plays != plays)
            alarms << k;
        if (f.StartZeit != start) {
            cycleStarts << k;
            QVERIFY2(!red, "a new round begins with the count black");
        }
        if (k == 300)
            QCOMPARE(fx->count(), QStringLiteral("00:02:00"));
        if (k == 450)
            QCOMPARE(fx->count(), QStringLiteral("00:00:29")); // since the period end
        if (k == 482)
            QCOMPARE(fx->count(), QStringLiteral("00:06:59"));
        if (k == 700) {
            // The panel takes no input while the clock counts.
            QTest::keyClicks(f.edPeriodeM, QStringLiteral("9"));
            QTest::mouseClick(f.cbCountdown, Qt::LeftButton);
            QTest::mouseClick(f.sbtReset, Qt::LeftButton);
            QCOMPARE(f.edPeriodeM->text(), QStringLiteral("7"));
            QVERIFY(f.Countdown && f.Laeuft);
        }
    }
    QCOMPARE(turnedRed, (QList<int>{300, 781, 1261}));
    QCOMPARE(alarms, (QList<int>{420, 901, 1381}));
    QCOMPARE(cycleStarts, (QList<int>{481, 961, 1441}));
    QVERIFY(fx->boxText().isEmpty());

    clickStart();
    QCOMPARE(f.sbtStart->text(), QStringLiteral("&Starten"));
    for (QWidget* w : panel())
        QVERIFY(w->isEnabled());
}

void TestPanel::startStopStartContinuesTheCycle() {
    TfrmClock& f = form();
    typeInto(f.edPeriodeM, QStringLiteral("7"));
    fx->clock.set(ClockFixture::base() + 300);
    clickStart();
    const TDateTime start = f.StartZeit;
    for (int k = 1; k <= 5; ++k)
        fx->tickAt(k * 1000LL + 2);
    clickStart();
    for (int k = 6; k <= 9; ++k)
        fx->tickAt(k * 1000LL + 2);
    QCOMPARE(fx->count(), QStringLiteral("00:00:04"));
    fx->clock.set(ClockFixture::base() + 9'500);
    clickStart();
    QCOMPARE(ClockFixture::ms(f.StartZeit), ClockFixture::ms(start));
    fx->tickAt(10'002);
    QCOMPARE(fx->count(), QStringLiteral("00:00:09"));
}

void TestPanel::resetThenStartCountsFromTheReset() {
    TfrmClock& f = form();
    typeInto(f.edPeriodeM, QStringLiteral("7"));
    clickStart();
    fx->tickAt(50'002);
    clickStart();
    fx->clock.set(ClockFixture::base() + 100'500);
    QTest::mouseClick(f.sbtReset, Qt::LeftButton);
    QCOMPARE(fx->count(), QStringLiteral("00:00:00"));
    fx->clock.set(ClockFixture::base() + 130'500);
    clickStart();
    fx->tickAt(131'002);
    QCOMPARE(fx->count(), QStringLiteral("00:00:30"));
}

void TestPanel::resetWithCountdownShowsThePeriod() {
    TfrmClock& f = form();
    typeInto(f.edPeriodeH, QStringLiteral("1"));
    typeInto(f.edPeriodeM, QStringLiteral("5"));
    typeInto(f.edPeriodeS, QStringLiteral("9"));
    QTest::mouseClick(f.cbCountdown, Qt::LeftButton);
    QTest::mouseClick(f.sbtReset, Qt::LeftButton);
    QCOMPARE(fx->count(), QStringLiteral("01:05:09"));
    QTest::mouseClick(f.cbCountdown, Qt::LeftButton);
    QTest::mouseClick(f.sbtReset, Qt::LeftButton);
    QCOMPARE(fx->count(), QStringLiteral("00:00:00"));
}

void TestPanel::minusAloneAndNegativeEntries() {
    TfrmClock& f = form();
    QSignalSpy shown(f.errorDisplay, &ErrorDisplay::shown);
    clearField(f.edPeriodeM);
    QCOMPARE(f.edPeriodeM->text(), QString());
    QTest::keyClicks(f.edPeriodeM, QStringLiteral("-"));
    QCOMPARE(shown.count(), 1);
    QCOMPARE(fx->boxText(), QStringLiteral("'-' ist kein gültiger Integerwert."));
    QCOMPARE(f.Periode.Min, 0);
    fx->closeBox();
    QTest::keyClicks(f.edPeriodeM, QStringLiteral("5"));
    QCOMPARE(f.edPeriodeM->text(), QStringLiteral("-5"));
    QCOMPARE(f.Periode.Min, 65531);
    QCOMPARE(shown.count(), 2);
    QCOMPARE(fx->boxText(), QStringLiteral("'0:65531:0' ist keine gültige Uhrzeit."));
}

void TestPanel::emptiedFieldGivesZero() {
    TfrmClock& f = form();
    typeInto(f.edPauseS, QStringLiteral("30"));
    QCOMPARE(f.Pause.Sek, 30);
    fx->clock.advance(2000);
    clearField(f.edPauseS);
    QCOMPARE(f.Pause.Sek, 0);
    QCOMPARE(ClockFixture::ms(f.StartZeit), ClockFixture::ms(Now()));
    QCOMPARE(ClockFixture::ms(f.NaechsterStart), ClockFixture::ms(f.PeriodeEnde));
}

void TestPanel::everyKeystrokeRunsTheHandler() {
    TfrmClock& f = form();
    f.edPeriodeM->setFocus(Qt::TabFocusReason);
    QCOMPARE(f.edPeriodeM->selectedText(), QStringLiteral("0"));
    fx->clock.set(ClockFixture::base() + 1000);
    QTest::keyClick(f.edPeriodeM, Qt::Key_1);
    QCOMPARE(f.Periode.Min, 1);
    QCOMPARE(ClockFixture::ms(f.StartZeit), ClockFixture::at(1000));
    fx->clock.set(ClockFixture::base() + 2000);
    QTest::keyClick(f.edPeriodeM, Qt::Key_5);
    QCOMPARE(f.Periode.Min, 15);
    QCOMPARE(ClockFixture::ms(f.StartZeit), ClockFixture::at(2000));
}

void TestPanel::failedStartKeepsThePanelAndRetries() {
    TfrmClock& f = form();
    QSignalSpy shown(f.errorDisplay, &ErrorDisplay::shown);
    // "-5" never passes through a valid value, so no cycle has been set when Start is pressed.
    typeInto(f.edPeriodeM, QStringLiteral("-"));
    fx->closeBox();
    QTest::keyClicks(f.edPeriodeM, QStringLiteral("5"));
    fx->closeBox();
    QCOMPARE(shown.count(), 2);

    clickStart();
    QCOMPARE(shown.count(), 3);
    QCOMPARE(fx->boxText(), QStringLiteral("'0:65531:0' ist keine gültige Uhrzeit."));
    QVERIFY(f.Laeuft);
    QVERIFY(f.ErsterStart);
    QCOMPARE(f.sbtStart->text(), QStringLiteral("&Stoppen"));
    for (QWidget* w : panel())
        QVERIFY(w->isEnabled());

    // Each tick retries; the error is not stacked, and once closed it is not shown again.
    for (int k = 1; k <= 3; ++k) {
        const TDateTime start = f.StartZeit;
        fx->tickAt(k * 1000LL + 2);
        QVERIFY(f.StartZeit != start);
    }
    fx->closeBox();
    for (int k = 4; k <= 6; ++k)
        fx->tickAt(k * 1000LL + 2);
    QCOMPARE(shown.count(), 3);
    QVERIFY(fx->boxText().isEmpty());

    // Corrected, the clock stops and offers to start again; then it runs.
    typeInto(f.edPeriodeM, QStringLiteral("7"));
    QVERIFY(!f.Laeuft);
    QCOMPARE(f.sbtStart->text(), QStringLiteral("&Starten"));
    fx->clock.set(ClockFixture::base() + 7'000);
    clickStart();
    QVERIFY(f.Laeuft && !f.ErsterStart);
    fx->tickAt(8'002);
    QCOMPARE(fx->count(), QStringLiteral("00:00:01"));
    fx->tickAt(9'002);
    QCOMPARE(fx->count(), QStringLiteral("00:00:02"));
    QCOMPARE(shown.count(), 3);
}

void TestPanel::alarmFieldNamesTheNextAlarm() {
    TfrmClock& f = form();
    typeInto(f.edPeriodeS, QStringLiteral("3"));
    f.edAlarmton->setFocus(Qt::TabFocusReason);
    f.edAlarmton->selectAll();
    QTest::keyClicks(f.edAlarmton, QStringLiteral("/tmp/gong.wav"));
    QCOMPARE(f.Alarmton, QStringLiteral("/tmp/gong.wav"));
    fx->clock.set(ClockFixture::base());
    clickStart();
    for (int k = 1; k <= 3; ++k)
        fx->tickAt(k * 1000LL + 2);
    QCOMPARE(fx->sound->opened, QStringList{QStringLiteral("/tmp/gong.wav")});
}

void TestPanel::acceleratorsFollowTheEnabledState() {
    // An accelerator presses its button at once and releases it, with the click, a moment
    // later (the toolkit's animated click).
    TfrmClock& f = form();
    typeInto(f.edPeriodeM, QStringLiteral("7"));
    QTest::keyClick(&f, Qt::Key_S, Qt::AltModifier);
    QTRY_VERIFY(f.Laeuft);
    QCOMPARE(f.sbtStart->text(), QStringLiteral("&Stoppen"));
    QTest::keyClick(&f, Qt::Key_Z, Qt::AltModifier);
    QVERIFY2(!f.sbtReset->isDown(), "Reset is locked while counting");
    QTest::keyClick(&f, Qt::Key_S, Qt::AltModifier);
    QTRY_VERIFY(!f.Laeuft);
    fx->clock.advance(5000);
    QTest::keyClick(&f, Qt::Key_Z, Qt::AltModifier);
    QVERIFY(f.sbtReset->isDown());
    QTRY_COMPARE(ClockFixture::ms(f.StartZeit), ClockFixture::ms(Now()));
}

void TestPanel::tabOrderAndLockedPanel() {
    TfrmClock& f = form();
    const QList<QWidget*> order{f.edPeriodeH, f.edPeriodeM,  f.edPeriodeS,
                                f.edWarnungM, f.edWarnungS,  f.edPauseM,
                                f.edPauseS,   f.cbCountdown, f.edAlarmton};
    f.edPeriodeH->setFocus(Qt::TabFocusReason);
    for (qsizetype i = 1; i < order.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), order[i]);
    }
    clickStart();
    // Nothing of the panel can be reached while counting.
    for (QWidget* w : order) {
        w->setFocus(Qt::TabFocusReason);
        QVERIFY(!w->hasFocus());
    }
    for (QToolButton* b : {f.sbtStart, f.sbtSchliessen})
        QVERIFY(b->isEnabled());
}

QTEST_MAIN(TestPanel)
#include "tst_panel.moc"

// After "Stoppen" the first keystrokes of a correction replace the period's hours, wherever the
// focus was before the start.
void TestPanel::stopHandsTheFirstFieldTheKeys() {
    TfrmClock& f = form();
    typeInto(f.edPeriodeM, QStringLiteral("7"));
    f.edPauseS->setFocus();
    clickStart();
    clickStart();
    QCOMPARE(f.sbtStart->text(), QStringLiteral("&Starten"));
    QCOMPARE(QApplication::focusWidget(), f.edPeriodeH);
    QCOMPARE(f.edPeriodeH->selectedText(), f.edPeriodeH->text());
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("1"));
    QCOMPARE(f.edPeriodeH->text(), QStringLiteral("1"));
    QCOMPARE(f.Periode.Std, 1);
}
