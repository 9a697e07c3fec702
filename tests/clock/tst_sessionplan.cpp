// SPDX-License-Identifier: GPL-3.0-or-later
// The window with a session plan: the rounds run to their end with their alarms on the planned
// seconds, the round line shows in the window and in the hall view, the commands move the
// session, a restart inside a session resumes it, and stored values that do not read are said
// once while the clock starts.

#include "ClockFixture.h"

#include "clock/HallView.h"
#include "clock/TurnierplanDialog.h"
#include "profile/PrivateProfile.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

QString configDir() {
    return qEnvironmentVariable("XDG_CONFIG_HOME");
}
QString ravelonIni() {
    return configDir() + u"/ravelon.ini"_s;
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(configDir());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Rounds of 6 s, a change pause of 2 s, and in the plan three rounds with a break of 4 s after
// round 2.
const QByteArray Quenzo = "[QUENZO]\r\nUhr, PeriodeSek=6\r\nUhr, PauseSek=2\r\n";
const QByteArray Plan = "[Turnierplan]\nRunden=3\nPauseNachRunde=2\nPauseSek=4\n";

QString anchorValue(const QString& key) {
    return PrivateProfile::readString(ravelonIni(), u"Turnierplan"_s, key, u"-"_s);
}

class SessionFixture : public ClockFixture {
public:
    explicit SessionFixture(const QByteArray& plan = Plan) {
        writeFile(configDir() + u"/QUENZO.INI"_s, Quenzo);
        writeFile(ravelonIni(), plan);
    }
    QString line() const { return form->lblSitzung->caption(); }
    QString hallLine() const { return form->hallView->labels().last()->caption(); }
    // Ticks at each second from `from` to `to` (3 ms after it, as the timer does) and gives the
    // seconds whose tick played the alarm.
    QList<int> ticks(int from, int to) {
        QList<int> alarms;
        for (int k = from; k <= to; ++k) {
            const int before = sound->plays;
            tickAt(k * 1000LL + 3);
            if (sound->plays != before)
                alarms << k;
        }
        return alarms;
    }
    // The program ends without closing, as a kill ends it.
    void kill() { form.reset(); }
};

} // namespace

class TestSessionPlan : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { ClockFixture::pinTimeZone(); }
    // First: the colon's edges, drawn over the digits beside it, come out a shade different
    // once another window of the process has drawn them (a matter of the glyph cache, with or
    // without a plan), and the picture it is held against came from a process of its own.
    void noPlanWindowIsAsBefore();
    void threeRoundsToTheirEnd();
    void alarmsFallOnTheEndlessClocksSecondsUntilTheBreak();
    void keysWhileCounting();
    void resetBeginsTheRoundAnewWithItsNumber();
    void restartInRound2Resumes();
    void restartAfterTheEndStartsStopped();
    void stopAndCloseStartsStopped();
    void badStoredValues_data();
    void badStoredValues();
    void dialogTakesAPlanAndRefusesABadEntry();
    void noPlanShowsNothingOfIt();
    void ravelonIniThatIsNoFile();
};

void TestSessionPlan::threeRoundsToTheirEnd() {
    SessionFixture fx;
    TfrmClock& f = fx.create();
    QVERIFY(f.sessionOn());
    QCOMPARE(fx.line(), u"Runde 1 von 3"_s);
    fx.clock.set(ClockFixture::base() + 250);
    f.sbtStartClick();
    QCOMPARE(anchorValue(u"Laeuft"_s), u"1"_s);

    // Round 1 ends at 6.250, round 2 begins at the whole second after the change pause (9),
    // ends at 15, the break lasts to 19, round 3 ends at 25: the session's end.
    QCOMPARE(fx.ticks(1, 3), QList<int>());
    QCOMPARE(fx.line(), u"Runde 1 von 3 – Ende ca. 10:00"_s);
    QCOMPARE(fx.hallLine(), fx.line());
    QCOMPARE(fx.ticks(4, 10), QList<int>{6});
    QCOMPARE(fx.line(), u"Runde 2 von 3 – Ende ca. 10:00"_s);
    QCOMPARE(fx.count(), u"00:00:01"_s);
    QCOMPARE(fx.ticks(11, 16), QList<int>{15});
    QCOMPARE(fx.line(), u"Pause – Runde 3 von 3 beginnt in 00:03 – Ende ca. 10:00"_s);
    QCOMPARE(fx.hallLine(), fx.line());
    QCOMPARE(fx.ticks(17, 40), QList<int>{25});
    QVERIFY(!f.Laeuft);
    QCOMPARE(f.sbtStart->text(), u"&Starten"_s);
    QCOMPARE(fx.line(), u"Sitzung beendet – Ende 10:00"_s);
    QCOMPARE(fx.hallLine(), fx.line());
    QCOMPARE(fx.count(), u"00:00:06"_s);
    QCOMPARE(anchorValue(u"Laeuft"_s), u"0"_s);
    QVERIFY(fx.boxText().isEmpty());

    // A new Start begins a new session.
    fx.clock.set(ClockFixture::base() + 41'000);
    f.sbtStartClick();
    QCOMPARE(fx.ticks(42, 47), QList<int>{47});
    QVERIFY(fx.line().startsWith(u"Wechsel zu Runde 2 von 3"_s));
}

void TestSessionPlan::alarmsFallOnTheEndlessClocksSecondsUntilTheBreak() {
    QList<int> alarms[2];
    for (const bool planned : {false, true}) {
        SessionFixture fx(planned ? Plan : QByteArray());
        TfrmClock& f = fx.create();
        QCOMPARE(f.sessionOn(), planned);
        fx.clock.set(ClockFixture::base() + 777);
        f.sbtStartClick();
        alarms[planned] = fx.ticks(1, 16);
    }
    QCOMPARE(alarms[1], alarms[0]);
    QCOMPARE(alarms[1], (QList<int>{6, 15}));
}

void TestSessionPlan::keysWhileCounting() {
    SessionFixture fx;
    TfrmClock& f = fx.create();
    f.show();
    QVERIFY(QTest::qWaitForWindowActive(&f));
    auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(&f, key, modifiers);
    };
    // Not counting, the keys are the panel's own.
    press(Qt::Key_Plus);
    QCOMPARE(anchorValue(u"RundeZusatzMs"_s), u"-"_s);

    fx.clock.set(ClockFixture::base());
    f.sbtStartClick();
    fx.ticks(1, 2);
    press(Qt::Key_Plus);
    QCOMPARE(anchorValue(u"RundeZusatzMs"_s), u"60000"_s);
    press(Qt::Key_Plus, Qt::KeypadModifier);
    QCOMPARE(anchorValue(u"RundeZusatzMs"_s), u"120000"_s);
    press(Qt::Key_Minus, Qt::KeypadModifier);
    press(Qt::Key_Minus);
    QCOMPARE(anchorValue(u"RundeZusatzMs"_s), u"0"_s);
    press(Qt::Key_Plus);
    // Round 1 now ends at 1:06; the alarm comes then, not at 6.
    QCOMPARE(fx.ticks(3, 10), QList<int>());

    // Held at 10.500: the count stands and the line says so, in the hall view too.
    fx.clock.set(ClockFixture::base() + 10'500);
    press(Qt::Key_P);
    QVERIFY(!anchorValue(u"AngehaltenSeit"_s).isEmpty());
    QVERIFY(fx.line().contains(u"angehalten"_s));
    QCOMPARE(fx.hallLine(), fx.line());
    const QString held = fx.count();
    QCOMPARE(fx.ticks(11, 70), QList<int>());
    QCOMPARE(fx.count(), held);
    // Continued at 70.500, an hour of 60 s later: the alarm is 60 s later too, at 126.
    fx.clock.set(ClockFixture::base() + 70'500);
    press(Qt::Key_P);
    QCOMPARE(anchorValue(u"AngehaltenSeit"_s), QString());
    QCOMPARE(anchorValue(u"RundeAngehaltenMs"_s), u"60000"_s);
    QVERIFY(!fx.line().contains(u"angehalten"_s));
    QCOMPARE(fx.ticks(71, 127), QList<int>{126});

    // Stopped, the keys type into the panel again.
    f.sbtStartClick();
    const QString stored = anchorValue(u"PauseZusatzMs"_s);
    press(Qt::Key_Plus);
    QCOMPARE(anchorValue(u"PauseZusatzMs"_s), stored);
}

void TestSessionPlan::resetBeginsTheRoundAnewWithItsNumber() {
    SessionFixture fx;
    TfrmClock& f = fx.create();
    fx.clock.set(ClockFixture::base());
    f.sbtStartClick();
    fx.ticks(1, 11);
    QVERIFY(fx.line().startsWith(u"Runde 2 von 3"_s));
    f.sbtStartClick();
    fx.clock.set(ClockFixture::base() + 12'000);
    f.sbtResetClick();
    QVERIFY(fx.line().startsWith(u"Runde 2 von 3"_s));
    f.sbtStartClick();
    QCOMPARE(fx.ticks(13, 19), QList<int>{18});
}

void TestSessionPlan::restartInRound2Resumes() {
    SessionFixture fx;
    fx.create();
    fx.clock.set(ClockFixture::base() + 250);
    fx.form->sbtStartClick();
    QCOMPARE(fx.ticks(1, 11), QList<int>{6});
    fx.kill();

    // Back at 11.400: counting at once, in round 2, with its alarm at 15 and none for round 1.
    fx.clock.set(ClockFixture::base() + 11'400);
    TfrmClock& f = fx.create();
    QVERIFY(f.Laeuft);
    QCOMPARE(f.sbtStart->text(), u"&Stoppen"_s);
    QVERIFY(!f.sbtReset->isEnabled());
    QCOMPARE(fx.line(), u"Runde 2 von 3 – Ende ca. 10:00"_s);
    QCOMPARE(fx.count(), u"00:00:02"_s);
    QCOMPARE(fx.ticks(12, 30), (QList<int>{15, 25}));
    QVERIFY(!f.Laeuft);
    QVERIFY(fx.boxText().isEmpty());
}

void TestSessionPlan::restartAfterTheEndStartsStopped() {
    SessionFixture fx;
    fx.create();
    fx.clock.set(ClockFixture::base() + 250);
    fx.form->sbtStartClick();
    fx.ticks(1, 12);
    fx.kill();

    fx.clock.set(ClockFixture::base() + 600'000);
    TfrmClock& f = fx.create();
    QVERIFY(!f.Laeuft);
    QCOMPARE(fx.line(), u"Sitzung beendet – Ende 10:00"_s);
    QCOMPARE(fx.hallLine(), fx.line());
    QCOMPARE(fx.ticks(601, 610), QList<int>());
    QCOMPARE(anchorValue(u"Laeuft"_s), u"0"_s);
    QVERIFY(fx.boxText().isEmpty());
}

void TestSessionPlan::stopAndCloseStartsStopped() {
    SessionFixture fx;
    fx.create();
    fx.clock.set(ClockFixture::base() + 250);
    fx.form->sbtStartClick();
    fx.ticks(1, 3);
    fx.form->sbtStartClick();
    QVERIFY(fx.form->close());
    fx.kill();

    TfrmClock& f = fx.create();
    QVERIFY(!f.Laeuft);
    QCOMPARE(fx.line(), u"Runde 1 von 3"_s);
    QCOMPARE(fx.ticks(4, 10), QList<int>());
}

void TestSessionPlan::badStoredValues_data() {
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QString>("message"); // a part of the one message; empty: none
    QTest::addColumn<int>("rounds");      // the plan that stands

    const QByteArray anchor = "Laeuft=1\nPlan=3/0/2/4000/6000/0/2000\nRunde=1\n"
                              "RundeZusatzMs=0\nRundeAngehaltenMs=0\nPauseZusatzMs=0\n"
                              "PauseAngehaltenMs=0\nAngehaltenSeit=\n";
    const qint64 now = ClockFixture::base();
    auto at = [&](qint64 start) {
        return "Sitzungsbeginn=" + QByteArray::number(start) +
               "\nRundenbeginn=" + QByteArray::number(start) + "\n";
    };
    const QString planMessage = u"Ungültige Angabe im Turnierplan"_s;
    QTest::newRow("Runden negative") << QByteArray("Runden=-3\n") << planMessage << 0;
    QTest::newRow("Runden huge") << QByteArray("Runden=99999999999\n") << planMessage << 0;
    QTest::newRow("Runden text") << QByteArray("Runden=acht\n") << planMessage << 0;
    QTest::newRow("PauseNachRunde beyond the last round")
        << QByteArray("Runden=3\nPauseNachRunde=4\n") << u"PauseNachRunde"_s << 3;
    QTest::newRow("PauseSek of days")
        << QByteArray("Runden=3\nPauseSek=259200\n") << u"PauseSek"_s << 3;
    QTest::newRow("PauseText of 10 000 characters")
        << QByteArray("Runden=3\nPauseText=" + QByteArray(10'000, 'x') + "\n") << u"PauseText"_s
        << 3;
    QTest::newRow("PauseText with a control character")
        << QByteArray("Runden=3\nPauseText=Tee\x01pause\n") << u"PauseText"_s << 3;
    QTest::newRow("anchor in the future")
        << QByteArray("Runden=3\nPauseNachRunde=2\nPauseSek=4\n" + anchor + at(now + 3'600'000))
        << u"in der Zukunft"_s << 3;
    QTest::newRow("anchor far in the past")
        << QByteArray("Runden=3\nPauseNachRunde=2\nPauseSek=4\n" + anchor +
                      at(-4'000'000'000'000'000'000))
        << u"älter als eine Woche"_s << 3;
    QTest::newRow("anchor of another plan")
        << QByteArray("Runden=5\nPauseNachRunde=2\nPauseSek=4\n" + anchor + at(now - 10'000))
        << u"anderen Turnierplan"_s << 5;
    QTest::newRow("anchor that does not read")
        << QByteArray("Runden=3\nPauseNachRunde=2\nPauseSek=4\n" + anchor +
                      "Sitzungsbeginn=gestern\nRundenbeginn=0\n")
        << u"ungültig"_s << 3;
}

void TestSessionPlan::badStoredValues() {
    QFETCH(QByteArray, section);
    QFETCH(QString, message);
    QFETCH(int, rounds);
    SessionFixture fx("[Turnierplan]\n" + section);
    const QByteArray quenzo = readFile(configDir() + u"/QUENZO.INI"_s);
    const QByteArray ravelon = readFile(ravelonIni());
    TfrmClock& f = fx.create();
    QVERIFY2(fx.boxText().contains(message), qPrintable(fx.boxText()));
    QCOMPARE(f.Turnierplan.Runden, rounds);
    QVERIFY(!f.Laeuft);
    fx.closeBox();
    // The clock ticks and starts; nothing was written over what the operator stored.
    fx.tickAt(1'003);
    QCOMPARE(fx.timeOfDay(), u"10:00:01"_s);
    f.sbtStartClick();
    QVERIFY(f.Laeuft);
    QCOMPARE(readFile(configDir() + u"/QUENZO.INI"_s), quenzo);
    if (rounds == 0)
        QCOMPARE(readFile(ravelonIni()), ravelon);
}

void TestSessionPlan::dialogTakesAPlanAndRefusesABadEntry() {
    SessionFixture fx(QByteArray{});
    TfrmClock& f = fx.create();
    f.show();
    QVERIFY(QTest::qWaitForWindowActive(&f));
    QVERIFY(!f.sessionOn());
    // Its key presses the button, whose click follows a moment later.
    QTest::keyClick(&f, Qt::Key_T, Qt::AltModifier);
    QTRY_VERIFY(f.findChild<TurnierplanDialog*>());
    auto* dialog = f.findChild<TurnierplanDialog*>();
    QVERIFY(QTest::qWaitForWindowActive(dialog));

    const QByteArray before = readFile(ravelonIni());
    ClockFixture::typeInto(dialog->edRunden, u"acht"_s);
    QTest::keyClick(dialog, Qt::Key_Return);
    QVERIFY(dialog->isVisible());
    QVERIFY(dialog->lblFehler->text().startsWith(u"Runden: "_s));
    QCOMPARE(f.Turnierplan.Runden, 0);
    QCOMPARE(readFile(ravelonIni()), before);

    ClockFixture::typeInto(dialog->edRunden, u"3"_s);
    ClockFixture::typeInto(dialog->edPauseNachRunde, u"5"_s);
    QTest::keyClick(dialog, Qt::Key_Return);
    QVERIFY(dialog->lblFehler->text().startsWith(u"PauseNachRunde: 5 liegt nach"_s));
    QCOMPARE(f.Turnierplan.Runden, 0);

    ClockFixture::typeInto(dialog->edPauseNachRunde, u"2"_s);
    ClockFixture::typeInto(dialog->edPauseSek, u"4"_s);
    ClockFixture::typeInto(dialog->edPauseText, u"Teepause"_s);
    QTest::keyClick(dialog, Qt::Key_Return);
    QTRY_VERIFY(!f.findChild<TurnierplanDialog*>());
    QVERIFY(f.sessionOn());
    QCOMPARE(f.Turnierplan.PauseText, u"Teepause"_s);
    QCOMPARE(anchorValue(u"Runden"_s), u"3"_s);
    QCOMPARE(anchorValue(u"PauseNachRunde"_s), u"2"_s);
    QCOMPARE(anchorValue(u"PauseSek"_s), u"4"_s);
    QCOMPARE(anchorValue(u"PauseText"_s), u"Teepause"_s);
    QVERIFY(f.lblSitzung->isVisible());

    // Counting, the plan cannot be changed.
    f.sbtStartClick();
    QVERIFY(!f.sbtTurnierplan->isEnabled());
}

void TestSessionPlan::noPlanShowsNothingOfIt() {
    SessionFixture fx(QByteArray{});
    TfrmClock& f = fx.create();
    QVERIFY(!f.sessionOn());
    fx.clock.set(ClockFixture::base());
    f.sbtStartClick();
    fx.ticks(1, 9);
    QVERIFY(!f.lblSitzung->isVisible());
    QCOMPARE(fx.hallLine(), QString());
    // No key of the session is taken, and nothing of it is stored.
    QVERIFY(!QFile::exists(ravelonIni()) || !readFile(ravelonIni()).contains("[Turnierplan]"));
}

void TestSessionPlan::noPlanWindowIsAsBefore() {
    // The window as the clock without a session plan drew it, in the same moment: counting
    // up a round of 7 minutes with its pre-warning at 2 s, three ticks after Start. The only
    // difference allowed is the button that opens the plan. The picture is the clock's window
    // before the plan came, grabbed in this same scenario on the offscreen platform; a change
    // of the window's look renews it the same way.
    ClockFixture fx;
    writeFile(configDir() + u"/QUENZO.INI"_s,
              "[QUENZO]\r\nUhr, PeriodeMin=7\r\nUhr, WarnungSek=2\r\nUhr, PauseSek=30\r\n");
    TfrmClock& f = fx.create();
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    fx.clock.set(ClockFixture::base() + 250);
    f.sbtStartClick();
    for (int k = 1; k <= 3; ++k)
        fx.tickAt(k * 1000LL + 3);
    QCoreApplication::processEvents();
    const QImage now = f.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage before = QImage(QStringLiteral(VZ_TEST_DATA "/window_without_plan.png"))
                              .convertToFormat(QImage::Format_RGB32);
    QCOMPARE(now.size(), before.size());
    const QRect button(f.sbtTurnierplan->mapTo(&f, QPoint(0, 0)), f.sbtTurnierplan->size());
    int differ = 0;
    for (int y = 0; y < now.height(); ++y) {
        for (int x = 0; x < now.width(); ++x) {
            if (!button.contains(x, y) && now.pixel(x, y) != before.pixel(x, y)) {
                ++differ;
            }
        }
    }
    QCOMPARE(differ, 0);
}

void TestSessionPlan::ravelonIniThatIsNoFile() {
    ClockFixture fx;
    writeFile(configDir() + u"/QUENZO.INI"_s, Quenzo);
    QVERIFY(QDir().mkpath(ravelonIni()));
    TfrmClock& f = fx.create();
    QVERIFY(!f.sessionOn());
    fx.tickAt(1'003);
    QCOMPARE(fx.timeOfDay(), u"10:00:01"_s);
    f.sbtStartClick();
    QVERIFY(f.Laeuft);
    f.sbtStartClick();
    // A plan that cannot be stored is refused with the reason, and nothing changes.
    TurnierplanTyp plan;
    plan.Runden = 3;
    QVERIFY_THROWS_EXCEPTION(EFileError, f.applyTurnierplan(plan));
    QVERIFY(!f.sessionOn());
    QCOMPARE(readFile(configDir() + u"/QUENZO.INI"_s), Quenzo);
}

QTEST_MAIN(TestSessionPlan)
#include "tst_sessionplan.moc"
