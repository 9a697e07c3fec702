// SPDX-License-Identifier: GPL-3.0-or-later
// The alarm through the real sound device: the file named in the panel is what the hall hears,
// captured from an ALSA file device; "Stoppen" silences it; a file that cannot play is said once
// and the clock goes on; a pipe behind the device that stalls or closes never holds the clock.

#include "ClockFixture.h"

#include "common/AlsaCapture.h"
#include "sound/SoundThread.h"
#include "widgets/TMultiBaseEdit.h"

#include <QImage>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <sndfile.h>

#include <csignal>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

class TestAlarmSound : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { ClockFixture::pinTimeZone(); }
    void alarmPlaysTheFileOfThePanel();
    void stoppenSilencesTheAlarm();
    void unplayableFileIsShownAndTheClockGoesOn();
    void pipeSinkDoesNotHoldTheClock_data();
    void pipeSinkDoesNotHoldTheClock();
    void sinkThatTakesNoDataIsSaidOnce_data();
    void sinkThatTakesNoDataIsSaidOnce();
};

namespace {
std::vector<short> tone(short from, int frames) {
    std::vector<short> s(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i)
        s[static_cast<size_t>(i)] = static_cast<short>(from + i * 7);
    return s;
}

// Runs a 3-second round from a press of Start at 0.000 up to its alarm.
void runToTheAlarm(ClockFixture& fx) {
    TfrmClock& f = *fx.form;
    ClockFixture::typeInto(f.edPeriodeS, QStringLiteral("3"));
    fx.clock.set(ClockFixture::base());
    QTest::mouseClick(f.sbtStart, Qt::LeftButton);
    for (int k = 1; k <= 3; ++k)
        fx.tickAt(k * 1000LL + 2);
}

// What the window shows of the time of day and the count, as painted.
QImage displayed(TfrmClock& f) {
    QCoreApplication::processEvents();
    return f.grab(QRect(0, 0, f.width(), 400)).toImage();
}

// The sound threads of this process.
int soundThreads() {
    int count = 0;
    for (const QString& task :
         QDir(u"/proc/self/task"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(u"/proc/self/task/%1/comm"_s.arg(task));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == SoundThreadName)
            ++count;
    }
    return count;
}

// How many readers noted their PIDs in `pidFile`.
qsizetype notedReaders(const QString& pidFile) {
    QFile pids(pidFile);
    return pids.open(QIODevice::ReadOnly) ? pids.readAll().count('\n') : 0;
}

// The children of this process not yet reaped, as its threads list them.
QList<int> children() {
    QList<int> pids;
    for (const QString& task :
         QDir(u"/proc/self/task"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile list(u"/proc/self/task/%1/children"_s.arg(task));
        if (list.open(QIODevice::ReadOnly))
            for (const QByteArray& pid : list.readAll().split(' '))
                if (bool ok = false; pid.trimmed().toInt(&ok) > 1 && ok)
                    pids.append(pid.trimmed().toInt());
    }
    return pids;
}

// The readers that noted their PIDs in `pidFile` and still run: children of this process that
// have not ended (a zombie has; it waits only to be reaped). A PID is taken only while it is a
// child not yet reaped, so it cannot stand for another process.
QList<int> runningReaders(const QString& pidFile) {
    QList<int> running;
    QFile pids(pidFile);
    if (!pids.open(QIODevice::ReadOnly))
        return running;
    const QList<int> ours = children();
    for (const QByteArray& line : pids.readAll().split('\n')) {
        bool ok = false;
        const int pid = line.trimmed().toInt(&ok);
        if (!ok || !ours.contains(pid))
            continue;
        QFile stat(u"/proc/%1/stat"_s.arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray fields = stat.readAll();
        const qsizetype end = fields.lastIndexOf(')');
        if (end >= 0 && fields.mid(end + 2, 1) != "Z")
            running.append(pid);
    }
    return running;
}

// An ALSA "default" that writes into a pipe to `command` (its %1 is where a reader notes its
// PID), as a device of the hall that plays through a program of its own.
QByteArray pipeSinkConfig(const QString& command, const QString& pidFile) {
    return "pcm.!default { type file slave.pcm { type null } format raw file " +
           testsupport::AlsaConfig::quoted(u'|' + QString(command).replace(u"%1"_s, pidFile)) +
           " }\n";
}

} // namespace

void TestAlarmSound::alarmPlaysTheFileOfThePanel() {
    testsupport::AlsaCapture capture;
    QVERIFY(capture.isValid());
    ClockFixture fx;
    const QString gong = fx.home.filePath(QStringLiteral("gong.wav"));
    const QString bell = fx.home.filePath(QStringLiteral("glocke.wav"));
    QVERIFY(
        testsupport::writeSoundFile(gong, 8000, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16, tone(1, 800)));
    QVERIFY(testsupport::writeSoundFile(bell, 8000, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                                        tone(-3000, 1200)));
    TfrmClock& f = fx.create(makeAlsaSoundDevice());
    f.show();
    f.edAlarmton->setText(gong);
    f.edAlarmton->setFocus(Qt::TabFocusReason);
    f.edAlarmton->selectAll();
    QTest::keyClicks(f.edAlarmton, bell);
    runToTheAlarm(fx);
    QVERIFY(fx.boxText().isEmpty());
    QTRY_VERIFY(!f.playClock.Playing());
    // Behind the silence that the device played from its wake on.
    const QByteArray played = capture.captured();
    const QByteArray heard = testsupport::bytesOf(tone(-3000, 1200));
    QVERIFY(played.endsWith(heard));
    QCOMPARE(played.chopped(heard.size()).count('\0'), played.size() - heard.size());
}

// "Stoppen" 0.1 s into a 5 s alarm silences it, with nothing but ALSA: the device writes into a
// FIFO that stands for the speaker. The test reads it only while it waits for the alarm's first
// 0.1 s, so that afterwards the device waits for room there, as a real device waits for its
// speaker. After "Stoppen" the device lets go of the FIFO (the test sees its end) having added
// no more of the alarm than the FIFO held, the write under way, and the device's own buffer,
// which the file device passes on only at the drop.
void TestAlarmSound::stoppenSilencesTheAlarm() {
    const QTemporaryDir dir;
    const QString fifo = dir.filePath(u"lautsprecher"_s);
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Opened first, so that the device's open finds a reader.
    const int speaker = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
    QVERIFY(speaker >= 0);
    const auto closeSpeaker = qScopeGuard([speaker] { ::close(speaker); });
    // As small as a FIFO gets (one page), so that it holds back little of the alarm.
    const int fifoBytes = ::fcntl(speaker, F_SETPIPE_SZ, 4096);
    QVERIFY(fifoBytes > 0);
    const testsupport::AlsaConfig device(testsupport::alsaFileDeviceConfig(fifo));
    QVERIFY(device.isValid());
    ClockFixture fx;
    const QString file = fx.home.filePath(u"alarm.wav"_s);
    constexpr int Rate = 48000;
    constexpr qsizetype BytesPerSecond = Rate * 2 * 2;
    QVERIFY(testsupport::writeSoundFile(file, Rate, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                                        testsupport::loudTone(2 * 5 * Rate)));
    TfrmClock& f = fx.create(makeAlsaSoundDevice());
    f.show();
    f.edAlarmton->setText(file);

    // Reads what the device wrote so far; counts the alarm's bytes, from its first on (the
    // silence of the wake before it is all zeros, the tone nowhere).
    qsizetype heard = 0;
    bool closed = false;
    const auto listen = [&] {
        char buffer[4096];
        for (ssize_t n; (n = ::read(speaker, buffer, sizeof buffer)) != 0;) {
            if (n < 0)
                return;
            qsizetype i = 0;
            if (heard == 0)
                while (i < n && buffer[i] == 0)
                    ++i;
            heard += n - i;
        }
        closed = true; // no writer
    };
    runToTheAlarm(fx);
    QVERIFY(QTest::qWaitFor(
        [&] {
            listen();
            return heard >= BytesPerSecond / 10;
        },
        10'000));
    const qsizetype beforeStop = heard;
    // A read before the device opened the FIFO met its end too.
    closed = false;
    QTest::mouseClick(f.sbtStart, Qt::LeftButton);
    QVERIFY(!f.Laeuft);
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     listen();
                     return closed;
                 },
                 10'000),
             "the device did not let go of the speaker");
    // The FIFO, the write that was under way and the buffer kept back (0.1 s each at most).
    const qsizetype afterStop = heard - beforeStop;
    QVERIFY2(afterStop <= fifoBytes + BytesPerSecond / 4,
             qPrintable(u"%1 ms of the alarm came after Stoppen"_s.arg(afterStop * 1000 /
                                                                       BytesPerSecond)));
    QVERIFY(!f.playClock.Playing());
}

void TestAlarmSound::unplayableFileIsShownAndTheClockGoesOn() {
    testsupport::AlsaCapture capture;
    ClockFixture fx;
    TfrmClock& f = fx.create(makeAlsaSoundDevice());
    f.show();
    const QString missing = fx.home.filePath(QStringLiteral("fehlt.wav"));
    f.edAlarmton->setText(missing);
    runToTheAlarm(fx);
    fx.tickAt(4'002);
    QVERIFY2(fx.boxText().contains(missing), qPrintable(fx.boxText()));
    QVERIFY(!capture.hasCaptured());
    fx.closeBox();
    // The tick after the failed alarm began the next round, and the count goes on in it.
    fx.tickAt(5'002);
    QCOMPARE(fx.count(), QStringLiteral("00:00:01"));
    QVERIFY(fx.boxText().isEmpty());
}

void TestAlarmSound::pipeSinkDoesNotHoldTheClock_data() {
    QTest::addColumn<QString>("command");
    // The pipe's reader never reads: the device's writes stall once the pipe is full, and its
    // close waits for the reader.
    QTest::newRow("reader stalls") << u"echo $$ >> %1; exec sleep 600"_s;
    // The reader is gone before the first write: each write meets a broken pipe. (Its PID is
    // not noted: once the device has reaped it, the number may be another process's.)
    QTest::newRow("reader exits at once") << u"exec true"_s;
}

// 1 s of 48 kHz stereo, more than a pipe holds: the clock ticks on through the alarm and the
// rounds after it, and "Beenden" closes the window at once.
void TestAlarmSound::pipeSinkDoesNotHoldTheClock() {
    QFETCH(QString, command);
    const QTemporaryDir dir;
    const QString pidFile = dir.filePath(u"leser.pid"_s);
    const testsupport::AlsaConfig pipe(pipeSinkConfig(command, pidFile));
    QVERIFY(pipe.isValid());
    ClockFixture fx;
    const QString file = fx.home.filePath(u"alarm.wav"_s);
    QVERIFY(testsupport::writeSoundFile(file, 48000, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                                        testsupport::loudTone(2 * 48000)));
    SoundTiming timing;
    timing.endMargin = std::chrono::milliseconds(500);
    TfrmClock& f = fx.create(makeAlsaSoundDevice(timing));
    f.show();
    f.edAlarmton->setText(file);
    ClockFixture::typeInto(f.edPauseS, u"1"_s);
    runToTheAlarm(fx);
    QImage before = displayed(f);
    for (int k = 4; k <= 12; ++k) {
        fx.tickAt(k * 1000LL + 2);
        const QImage now = displayed(f);
        QVERIFY2(now != before, qPrintable(u"the window stood still at tick %1"_s.arg(k)));
        before = now;
        fx.closeBox();
        if (f.playClock.Playing())
            QVERIFY(QTest::qWaitFor([&] { return !f.playClock.Playing(); }, 10'000));
    }
    QTest::mouseClick(f.sbtSchliessen, Qt::LeftButton);
    QVERIFY(!f.isVisible());
    fx.form.reset();
    // The device ends the stalled readers it started. One still running (a child of this
    // process, so the number is its own) is ended here and fails the test.
    const QList<int> left = runningReaders(pidFile);
    for (const int pid : left)
        ::kill(pid, SIGKILL);
    QVERIFY2(left.isEmpty(), "a reader the device started outlived Beenden");
}

void TestAlarmSound::sinkThatTakesNoDataIsSaidOnce_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("readerDies");
    QTest::newRow("reader stops reading") << u"echo $$ >> %1; exec sleep 600"_s << false;
    QTest::newRow("reader dies after a little")
        << u"echo $$ >> %1; exec head -c 30000 >/dev/null"_s << true;
    QTest::newRow("reader dies at once") << u"echo $$ >> %1; exec true"_s << true;
}

// Ten period ends on a sink that takes no data: each alarm is lost, which one German message
// says, once; every reader the device started is ended by the next period end, no thread
// piles up, and after "Beenden" neither a reader nor a sound thread is left.
void TestAlarmSound::sinkThatTakesNoDataIsSaidOnce() {
    QFETCH(QString, command);
    QFETCH(bool, readerDies);
    const QTemporaryDir dir;
    const QString pidFile = dir.filePath(u"leser.pid"_s);
    const testsupport::AlsaConfig pipe(pipeSinkConfig(command, pidFile));
    QVERIFY(pipe.isValid());
    ClockFixture fx;
    const QString file = fx.home.filePath(u"alarm.wav"_s);
    // 0.1 s, more than a pipe holds, so that the sink cannot take it all into the pipe.
    QVERIFY(testsupport::writeSoundFile(file, 96000, 6, SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                                        testsupport::loudTone(6 * 9600)));
    SoundTiming timing;
    timing.endMargin = std::chrono::milliseconds(200);
    TfrmClock& f = fx.create(makeAlsaSoundDevice(timing));
    QSignalSpy boxes(f.errorDisplay, &ErrorDisplay::shown);
    f.show();
    f.edAlarmton->setText(file);
    ClockFixture::typeInto(f.edPeriodeS, u"3"_s);
    ClockFixture::typeInto(f.edPauseS, u"1"_s);
    fx.clock.set(ClockFixture::base());
    QTest::mouseClick(f.sbtStart, Qt::LeftButton);
    // Rounds of 3 s and a pause of 1 s: the period ends fall at 3, 7, 11, ... 39 s, and the
    // device is woken in the two ticks before each.
    int periodEnds = 0;
    qsizetype noted = 0;
    for (int k = 1; k <= 40; ++k) {
        if (f.playClock.Playing())
            QVERIFY(QTest::qWaitFor([&] { return !f.playClock.Playing(); }, 10'000));
        const bool periodEnd = k % 4 == 3;
        if (periodEnd) {
            // The sink is given some of the real time the clock's seconds would give it: the
            // woken device has started its reader, and a reader that dies has died.
            const bool settled = QTest::qWaitFor(
                [&] {
                    // Without a thread, the device was not woken: it starts at the alarm.
                    return (notedReaders(pidFile) > noted || soundThreads() == 0) &&
                           (!readerDies || runningReaders(pidFile).isEmpty());
                },
                2'000);
            if (!settled)
                qInfo("period end at %d s: the sink did not settle", k);
            noted = notedReaders(pidFile);
        }
        fx.tickAt(k * 1000LL + 2);
        fx.closeBox();
        if (!periodEnd)
            continue;
        ++periodEnds;
        QVERIFY2(runningReaders(pidFile).size() <= 1,
                 qPrintable(u"%1 readers run at period end %2"_s.arg(runningReaders(pidFile).size())
                                .arg(periodEnds)));
        // One left behind and the one of this alarm at most.
        QVERIFY2(
            soundThreads() <= 2,
            qPrintable(u"%1 sound threads at period end %2"_s.arg(soundThreads()).arg(periodEnds)));
    }
    QCOMPARE(periodEnds, 10);
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.first().first().toString(), u"Das Audiogerät antwortet nicht."_s);
    QTest::mouseClick(f.sbtSchliessen, Qt::LeftButton);
    QVERIFY(!f.isVisible());
    fx.form.reset();
    QCOMPARE(runningReaders(pidFile), QList<int>());
    QVERIFY2(QTest::qWaitFor([] { return soundThreads() == 0; }, 5'000),
             qPrintable(u"%1 sound threads after the window closed"_s.arg(soundThreads())));
}

QTEST_MAIN(TestAlarmSound)
#include "tst_alarmsound.moc"
