// SPDX-License-Identifier: GPL-3.0-or-later
// The alarm through a PulseAudio of the test's own, recorded from its sink's monitor: the clock
// ticks on while it sounds, "Stoppen" silences it, and a server that dies or hangs never holds
// the clock. Exits with 77 (skipped) where PulseAudio is not installed.

#include "ClockFixture.h"

#include "common/AlsaCapture.h"
#include "common/PulseTestServer.h"
#include "widgets/CheckBox.h"
#include "widgets/TMultiBaseEdit.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <sndfile.h>

#include <algorithm>
#include <csignal>

using namespace Qt::StringLiterals;

class TestAlarmSoundPulse : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { ClockFixture::pinTimeZone(); }
    void clockTicksOnWhileTheAlarmSounds();
    void stoppenSilencesTheAlarm();
    void refusedFormatIsShownOncePerPeriodEnd();
    void serverThatFailsMidAlarmDoesNotHoldTheClock_data();
    void serverThatFailsMidAlarmDoesNotHoldTheClock();
    void serverHungAtTheWakeIsSaidAtThePeriodEnd();
};

namespace {
// The first and last non-silent sample of a 16-bit recording, or -1.
std::pair<qsizetype, qsizetype> soundIn(const QByteArray& recording) {
    const auto* s = reinterpret_cast<const short*>(recording.constData());
    const qsizetype n = recording.size() / 2;
    qsizetype first = -1;
    qsizetype last = -1;
    for (qsizetype i = 0; i < n; ++i) {
        if (s[i] != 0) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    return {first, last};
}

// Runs a 3-second round from a press of Start at 0.000 up to its alarm. The ticks before it wake
// the device; unless `pulse` is null, the server is given the real time to take the woken
// stream that the clock's seconds would give it: the alarm follows the silence the stream
// plays, as it does on the clock's real seconds. The other client's stream plays already.
void runToTheAlarm(ClockFixture& fx, PulseTestServer* pulse) {
    TfrmClock& f = *fx.form;
    ClockFixture::typeInto(f.edPeriodeS, QStringLiteral("3"));
    fx.clock.set(ClockFixture::base());
    const int others = pulse != nullptr ? pulse->playingStreams() : 0;
    QVERIFY(others >= 0);
    QTest::mouseClick(f.sbtStart, Qt::LeftButton);
    for (int k = 1; k <= 2; ++k)
        fx.tickAt(k * 1000LL + 2);
    if (pulse != nullptr)
        QVERIFY(QTest::qWaitFor([&] { return pulse->playingStreams() > others; }, 10'000));
    fx.tickAt(3'002);
}

// What the window shows of the time of day and the count, as painted.
QImage displayed(TfrmClock& f) {
    QCoreApplication::processEvents();
    return f.grab(QRect(0, 0, f.width(), 400)).toImage();
}

// Samples of the recording per millisecond.
constexpr qsizetype FramesPerMs = PulseTestServer::Rate / 1000;

// Where the alarm's samples stop following each other in the recording, and what comes there
// instead: silence where the stream ran dry, other samples where some were lost.
QString whereItBreaks(const QByteArray& recording, const std::vector<short>& alarm) {
    const auto* r = reinterpret_cast<const short*>(recording.constData());
    const qsizetype n = recording.size() / 2;
    const qsizetype start =
        recording.indexOf(testsupport::bytesOf({alarm.begin(), alarm.begin() + 64}));
    if (start < 0 || start % 2 != 0)
        return u"its start is not there"_s;
    // Where the sound in the recording begins, as a sample of the alarm.
    qsizetype first = 0;
    while (first < n && r[first] == 0)
        ++first;
    qsizetype begins = -1;
    if (first + 16 <= n)
        for (qsizetype k = 0; k + 16 <= static_cast<qsizetype>(alarm.size()); ++k)
            if (std::equal(alarm.begin() + k, alarm.begin() + k + 16, r + first)) {
                begins = k;
                break;
            }
    qsizetype i = 0;
    const qsizetype at = start / 2;
    while (i < static_cast<qsizetype>(alarm.size()) && at + i < n &&
           r[at + i] == alarm[static_cast<size_t>(i)])
        ++i;
    qsizetype silent = 0;
    while (at + i + silent < n && r[at + i + silent] == 0)
        ++silent;
    qsizetype found = -1;
    if (at + i + silent + 16 <= n)
        for (qsizetype k = i; k + 16 <= static_cast<qsizetype>(alarm.size()); ++k)
            if (std::equal(alarm.begin() + k, alarm.begin() + k + 16, r + at + i + silent)) {
                found = k;
                break;
            }
    return u"the sound begins with the alarm's sample %6; from the alarm's first sample on it "
           u"follows up to sample %1 of %2 (%3 ms in); then %4 samples of silence, then the "
           u"alarm's sample %5"_s.arg(i)
               .arg(alarm.size())
               .arg(i / FramesPerMs)
               .arg(silent)
               .arg(found)
               .arg(begins);
}

// Waits until the recording holds the alarm's first second.
bool aSecondOfTheAlarmRecorded(PulseTestServer& pulse) {
    qsizetype onset = -1;
    return QTest::qWaitFor([&] { return (onset = soundIn(pulse.recorded()).first) >= 0; },
                           10'000) &&
           QTest::qWaitFor(
               [&] { return pulse.recorded().size() / 2 >= onset + 1000 * FramesPerMs; }, 10'000);
}

#define START_PULSEAUDIO(server)                                                                   \
    do {                                                                                           \
        QVERIFY2((server).isRunning(), qPrintable((server).error()));                              \
        QVERIFY((server).startRecording());                                                        \
        /* Another client keeps the sink rendering, and the recording going, while no alarm */     \
        /* plays: a null sink left with only its monitor's reader was seen to stall it. */         \
        QVERIFY((server).startOtherClient());                                                      \
    } while (false)
} // namespace

// A 5 s alarm on a PulseAudio sink: each second of it the window shows the new second, the
// round's "00:00" included; the next round waits for the alarm's end and begins in the first
// tick after it; the recording holds the alarm whole.
void TestAlarmSoundPulse::clockTicksOnWhileTheAlarmSounds() {
    PulseTestServer pulse;
    START_PULSEAUDIO(pulse);
    ClockFixture fx;
    const std::vector<short> alarm = testsupport::loudTone(5 * PulseTestServer::Rate);
    const QString file = fx.home.filePath(u"alarm.wav"_s);
    QVERIFY(testsupport::writeSoundFile(file, PulseTestServer::Rate, 1,
                                        SF_FORMAT_WAV | SF_FORMAT_PCM_16, alarm));
    TfrmClock& f = fx.create(makeAlsaSoundDevice());
    f.show();
    f.edAlarmton->setText(file);
    f.cbCountdown->SetChecked(true);
    runToTheAlarm(fx, &pulse);
    QCOMPARE(fx.count(), u"00:00:00"_s);
    QImage before = displayed(f);

    qsizetype onset = -1;
    QVERIFY(
        QTest::qWaitFor([&] { return (onset = soundIn(pulse.recorded()).first) >= 0; }, 10'000));
    // Each real second of the sound, the clock's next second, until the next round begins.
    int k = 4;
    for (bool began = false; !began && k <= 20; ++k) {
        const qsizetype due = onset + (k - 3) * 1000 * FramesPerMs;
        QVERIFY(QTest::qWaitFor([&] { return pulse.recorded().size() / 2 >= due; }, 10'000));
        // A second or more before the alarm's end, it is still to be heard.
        const bool sounding = k - 3 <= 4;
        if (sounding)
            QVERIFY(soundIn(pulse.recorded()).second >= due - 50 * FramesPerMs);
        const TDateTime start = f.StartZeit;
        fx.tickAt(k * 1000LL + 2);
        const QImage now = displayed(f);
        QVERIFY2(now != before, qPrintable(u"the window stood still at tick %1"_s.arg(k)));
        before = now;
        began = f.StartZeit != start;
        if (sounding) {
            QVERIFY2(!began, "the next round waits for the alarm's end");
            QCOMPARE(fx.count(), u"00:00:%1"_s.arg(k - 3, 2, 10, QChar(u'0')));
        }
    }
    // Begun by the first tick after the alarm's end (the one 5 s after its start, when the
    // recording is behind the speaker) or by the next one.
    QVERIFY2(k - 1 >= 8 && k - 1 <= 10,
             qPrintable(u"the next round began at tick %1"_s.arg(k - 1)));
    QVERIFY(fx.boxText().isEmpty());
    QVERIFY(QTest::qWaitFor(
        [&] { return pulse.recorded().size() / 2 > onset + 5200 * FramesPerMs; }, 10'000));
    const QByteArray recording = pulse.recorded();
    QVERIFY2(recording.contains(testsupport::bytesOf(alarm)),
             qPrintable(u"the alarm is not whole in the recording: "_s +
                        whereItBreaks(recording, alarm)));
}

void TestAlarmSoundPulse::stoppenSilencesTheAlarm() {
    PulseTestServer pulse;
    START_PULSEAUDIO(pulse);
    ClockFixture fx;
    const QString file = fx.home.filePath(u"alarm.wav"_s);
    QVERIFY(testsupport::writeSoundFile(file, PulseTestServer::Rate, 1,
                                        SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                                        testsupport::loudTone(5 * PulseTestServer::Rate)));
    TfrmClock& f = fx.create(makeAlsaSoundDevice());
    f.show();
    f.edAlarmton->setText(file);
    runToTheAlarm(fx, &pulse);
    QVERIFY(aSecondOfTheAlarmRecorded(pulse));
    const qsizetype stoppedAt = pulse.recorded().size() / 2;
    QTest::mouseClick(f.sbtStart, Qt::LeftButton);
    QVERIFY(!f.Laeuft);
    QVERIFY(!f.playClock.Playing());
    QVERIFY(QTest::qWaitFor(
        [&] { return pulse.recorded().size() / 2 >= stoppedAt + 500 * FramesPerMs; }, 10'000));
    const qsizetype last = soundIn(pulse.recorded()).second;
    QVERIFY2(last - stoppedAt <= 100 * FramesPerMs,
             qPrintable(u"the alarm went on for %1 ms"_s.arg((last - stoppedAt) / FramesPerMs)));
}

// A file of more channels than the server takes: the alarm's tick says so in German, once, and
// the rounds go on.
void TestAlarmSoundPulse::refusedFormatIsShownOncePerPeriodEnd() {
    PulseTestServer pulse;
    START_PULSEAUDIO(pulse);
    ClockFixture fx;
    const QString file = fx.home.filePath(u"40 Kanäle.wav"_s);
    QVERIFY(testsupport::writeSoundFile(file, PulseTestServer::Rate, 40,
                                        SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                                        std::vector<short>(40 * 4800, 1000)));
    TfrmClock& f = fx.create(makeAlsaSoundDevice());
    QSignalSpy boxes(f.errorDisplay, &ErrorDisplay::shown);
    f.show();
    f.edAlarmton->setText(file);
    runToTheAlarm(fx, nullptr);
    // Refused when woken, or, on a slow machine, said by the tick after the sound thread met
    // it.
    QTRY_VERIFY(!f.playClock.Playing());
    fx.tickAt(4'002);
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.first().first().toString(),
             u"Das Audiogerät kann das Format von „%1“ nicht abspielen."_s.arg(file));
    fx.closeBox();
    for (int k = 5; k <= 6; ++k)
        fx.tickAt(k * 1000LL + 2);
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(fx.count(), u"00:00:02"_s);
}

void TestAlarmSoundPulse::serverThatFailsMidAlarmDoesNotHoldTheClock_data() {
    QTest::addColumn<int>("sig");
    QTest::newRow("killed") << SIGKILL;
    QTest::newRow("stopped") << SIGSTOP;
}

// The server dies or stops answering one second into a 3 s alarm: the ticks go on, the rounds
// follow each other, at most one box is shown, and "Beenden" closes the window at once.
void TestAlarmSoundPulse::serverThatFailsMidAlarmDoesNotHoldTheClock() {
    QFETCH(int, sig);
    PulseTestServer pulse;
    START_PULSEAUDIO(pulse);
    ClockFixture fx;
    const QString file = fx.home.filePath(u"alarm.wav"_s);
    QVERIFY(testsupport::writeSoundFile(file, PulseTestServer::Rate, 1,
                                        SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                                        testsupport::loudTone(3 * PulseTestServer::Rate)));
    SoundTiming timing;
    timing.endMargin = std::chrono::milliseconds(500);
    TfrmClock& f = fx.create(makeAlsaSoundDevice(timing));
    QSignalSpy boxes(f.errorDisplay, &ErrorDisplay::shown);
    f.show();
    f.edAlarmton->setText(file);
    runToTheAlarm(fx, &pulse);
    QVERIFY(aSecondOfTheAlarmRecorded(pulse));
    pulse.signal(sig);

    // Two rounds more, ticked as fast as the window takes them, while the alarm's thread is
    // left with its server.
    QImage before = displayed(f);
    int rounds = 0;
    for (int k = 4; k <= 40 && rounds < 2; ++k) {
        const TDateTime start = f.StartZeit;
        fx.tickAt(k * 1000LL + 2);
        const QImage now = displayed(f);
        QVERIFY2(now != before, qPrintable(u"the window stood still at tick %1"_s.arg(k)));
        before = now;
        fx.closeBox();
        if (f.StartZeit != start)
            ++rounds;
        // A round waits for the alarm's end, which a server that does not answer never tells.
        if (f.playClock.Playing())
            QVERIFY(QTest::qWaitFor([&] { return !f.playClock.Playing(); }, 10'000));
    }
    QCOMPARE(rounds, 2);
    QStringList shown;
    for (const QList<QVariant>& box : boxes)
        shown << box.first().toString();
    QVERIFY2(boxes.size() <= 1,
             qPrintable(u"%1 boxes: %2"_s.arg(boxes.size()).arg(shown.join(u" | "_s))));
    QTest::mouseClick(f.sbtSchliessen, Qt::LeftButton);
    QVERIFY(!f.isVisible());
}

// A server that hangs before the wake: the woken device is held in its open, and the period
// end's own tick says so, once; the rounds after it go on without a word and without another
// sound thread, and "Beenden" closes the window at once. (The second the device is given to
// answer is set to nothing, so that the ticks need not wait for it.)
void TestAlarmSoundPulse::serverHungAtTheWakeIsSaidAtThePeriodEnd() {
    PulseTestServer pulse;
    START_PULSEAUDIO(pulse);
    ClockFixture fx;
    const QString file = fx.home.filePath(u"alarm.wav"_s);
    QVERIFY(testsupport::writeSoundFile(file, PulseTestServer::Rate, 1,
                                        SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                                        testsupport::loudTone(PulseTestServer::Rate)));
    SoundTiming timing;
    timing.answerWithin = std::chrono::milliseconds(0);
    TfrmClock& f = fx.create(makeAlsaSoundDevice(timing));
    QSignalSpy boxes(f.errorDisplay, &ErrorDisplay::shown);
    f.show();
    f.edAlarmton->setText(file);
    ClockFixture::typeInto(f.edPauseS, u"1"_s);
    pulse.signal(SIGSTOP);
    runToTheAlarm(fx, nullptr);
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.first().first().toString(), u"Das Audiogerät antwortet nicht."_s);
    fx.closeBox();
    // Two more period ends, at 7 and 11 s.
    for (int k = 4; k <= 12; ++k) {
        fx.tickAt(k * 1000LL + 2);
        fx.closeBox();
    }
    QCOMPARE(boxes.size(), 1);
    QTest::mouseClick(f.sbtSchliessen, Qt::LeftButton);
    QVERIFY(!f.isVisible());
}

int main(int argc, char** argv) {
    if (!PulseTestServer::isInstalled())
        return 77; // nothing to test against
    QApplication app(argc, argv);
    TestAlarmSoundPulse test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_alarmsound_pulse.moc"
