// SPDX-License-Identifier: GPL-3.0-or-later
// The ALSA sound device: what it plays comes out sample for sample, and every file or device it
// cannot use is refused with a German message that says why, leaving nothing open.

#include "base/Errors.h"
#include "common/AlsaCapture.h"
#include "sound/AlsaSoundDevice.h"
#include "sound/SoundMessages.h"

#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <random>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(SoundStep)

namespace {

// How a file's samples are given to libsndfile, and so how they reach ALSA.
enum class Kind { Short, Int, Float };

template <typename T> QByteArray rawBytes(const std::vector<T>& samples) {
    return QByteArray(reinterpret_cast<const char*>(samples.data()),
                      static_cast<qsizetype>(samples.size() * sizeof(T)));
}

// Samples over the whole range, extremes included. `quantum` keeps only the bits a narrower
// file format stores (256 for 8-bit files as short, for 24-bit files as int).
template <typename T> std::vector<T> makeSamples(std::size_t count, long quantum = 1) {
    std::mt19937 random(static_cast<unsigned>(count));
    std::vector<T> samples(count);
    for (std::size_t i = 0; i < count; ++i) {
        if constexpr (std::is_same_v<T, float>) {
            samples[i] = std::uniform_real_distribution<float>(-1.0f, 1.0f)(random);
        } else {
            const long long lo = std::numeric_limits<T>::min();
            const long long hi = std::numeric_limits<T>::max() - (quantum - 1);
            const long long v = i == 0   ? lo
                                : i == 1 ? hi
                                         : std::uniform_int_distribution<long long>(lo, hi)(random);
            samples[i] = static_cast<T>(v / quantum * quantum);
        }
    }
    return samples;
}

// Writes a file of `frames` frames and gives back the bytes ALSA must receive for it.
QByteArray writeFile(const QString& path, int sfFormat, int rate, int channels, int frames,
                     Kind kind, long quantum = 1) {
    const auto count = static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels);
    switch (kind) {
    case Kind::Short: {
        const auto s = makeSamples<short>(count, quantum);
        return testsupport::writeSoundFile(path, rate, channels, sfFormat, s) ? rawBytes(s)
                                                                              : QByteArray();
    }
    case Kind::Int: {
        const auto s = makeSamples<int>(count, quantum);
        return testsupport::writeSoundFile(path, rate, channels, sfFormat, s) ? rawBytes(s)
                                                                              : QByteArray();
    }
    case Kind::Float: {
        const auto s = makeSamples<float>(count);
        return testsupport::writeSoundFile(path, rate, channels, sfFormat, s) ? rawBytes(s)
                                                                              : QByteArray();
    }
    }
    return {};
}

// Plays what was opened to its end, as the clock does: the sound thread plays it while the
// caller waits for the end, then the device is closed.
void playToEnd(SoundDevice& device) {
    device.play();
    QVERIFY(QTest::qWaitFor([&device] { return !device.isPlaying(); }, 60'000));
    device.close();
}

bool pulsePluginInstalled() {
    return QFile::exists(u"/usr/lib/x86_64-linux-gnu/alsa-lib/libasound_module_pcm_pulse.so"_s) ||
           !QDir(u"/usr/lib"_s)
                .entryList({u"*/alsa-lib/libasound_module_pcm_pulse.so"_s})
                .isEmpty();
}

// The threads of this process.
int threadCount() {
    return static_cast<int>(
        QDir(u"/proc/self/task"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

QString messageOfOpen(SoundDevice& device, const QString& path) {
    try {
        device.open(path);
    } catch (const EMCIDeviceError& e) {
        return e.message();
    }
    return {};
}

} // namespace

class TestAlsaSoundDevice : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QString good_;
    QByteArray goodBytes_;

    QString file(const QString& name) const { return dir_.filePath(name); }

    // After a failure the device must be as new: the good file plays on it, in full.
    void checkGoodFilePlays(SoundDevice& device, const testsupport::AlsaCapture& capture) {
        capture.clear();
        device.open(good_);
        playToEnd(device);
        QCOMPARE(capture.captured(), goodBytes_);
    }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        good_ = file(u"good.wav"_s);
        goodBytes_ = writeFile(good_, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, 800, Kind::Short);
        QVERIFY(!goodBytes_.isEmpty());
    }

    void playsTheSamplesUnchanged_data() {
        QTest::addColumn<int>("sfFormat");
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("frames");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<int>("quantum");

        constexpr int wav16 = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        // 10007 and 8192 frames fall across the decoder's chunks, off and on their boundary.
        QTest::newRow("16-bit mono 44.1 kHz") << wav16 << 44100 << 1 << 10007 << Kind::Short << 1;
        QTest::newRow("16-bit stereo 48 kHz") << wav16 << 48000 << 2 << 8192 << Kind::Short << 1;
        QTest::newRow("16-bit stereo, one frame") << wav16 << 44100 << 2 << 1 << Kind::Short << 1;
        // Half a minute at full rate: the capture device must not play at real time.
        QTest::newRow("16-bit stereo, 30 s")
            << wav16 << 44100 << 2 << 44100 * 30 << Kind::Short << 1;
        QTest::newRow("16-bit, 6 channels") << wav16 << 22050 << 6 << 5000 << Kind::Short << 1;
        QTest::newRow("8-bit unsigned mono")
            << (SF_FORMAT_WAV | SF_FORMAT_PCM_U8) << 11025 << 1 << 3000 << Kind::Short << 256;
        QTest::newRow("24-bit stereo as 32-bit")
            << (SF_FORMAT_WAV | SF_FORMAT_PCM_24) << 96000 << 2 << 9000 << Kind::Int << 256;
        QTest::newRow("32-bit integer mono")
            << (SF_FORMAT_WAV | SF_FORMAT_PCM_32) << 44100 << 1 << 5000 << Kind::Int << 1;
        QTest::newRow("32-bit float mono")
            << (SF_FORMAT_WAV | SF_FORMAT_FLOAT) << 44100 << 1 << 7000 << Kind::Float << 1;
        QTest::newRow("FLAC 16-bit stereo")
            << (SF_FORMAT_FLAC | SF_FORMAT_PCM_16) << 44100 << 2 << 6000 << Kind::Short << 1;
    }

    void playsTheSamplesUnchanged() {
        QFETCH(int, sfFormat);
        QFETCH(int, rate);
        QFETCH(int, channels);
        QFETCH(int, frames);
        QFETCH(Kind, kind);
        QFETCH(int, quantum);

        const QString path = file(u"sound"_s);
        const QByteArray expected =
            writeFile(path, sfFormat, rate, channels, frames, kind, quantum);
        QVERIFY(!expected.isEmpty());

        const testsupport::AlsaCapture capture;
        QVERIFY(capture.isValid());
        const auto device = makeAlsaSoundDevice();
        device->open(path);
        playToEnd(*device);

        const QByteArray played = capture.captured();
        QCOMPARE(played.size(), expected.size());
        QVERIFY2(played == expected, "the samples played differ from the file's");
    }

    void refusesWhatItCannotPlay_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("message");

        const QString missing = file(u"fehlt.wav"_s);
        QTest::newRow("missing file")
            << missing << u"Die Datei „%1“ wurde nicht gefunden."_s.arg(missing);
        const QString inMissingDir = file(u"fehlt/ton.wav"_s);
        QTest::newRow("missing directory")
            << inMissingDir << u"Die Datei „%1“ wurde nicht gefunden."_s.arg(inMissingDir);
        const QString underFile = good_ + u"/ton.wav"_s;
        QTest::newRow("a file taken for a directory")
            << underFile << u"Die Datei „%1“ wurde nicht gefunden."_s.arg(underFile);
        QTest::newRow("empty name") << QString() << u"Es ist keine Sounddatei angegeben."_s;

        const auto notPlayable = [](const QString& p) {
            return u"„%1“ ist keine abspielbare Sounddatei."_s.arg(p);
        };
        const auto make = [this](const QString& name, const QByteArray& bytes) {
            const QString p = file(name);
            QFile f(p);
            if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
                qFatal("cannot write %s", qPrintable(p));
            return p;
        };
        QDir(dir_.path()).mkdir(u"ordner.wav"_s);
        QTest::newRow("directory") << file(u"ordner.wav"_s) << notPlayable(file(u"ordner.wav"_s));
        const QString text = make(u"liesmich.wav"_s, "Dies ist kein Ton.\n");
        QTest::newRow("text file") << text << notPlayable(text);
        const QString empty = make(u"leer.wav"_s, {});
        QTest::newRow("empty file") << empty << notPlayable(empty);

        QFile good(good_);
        QVERIFY(good.open(QIODevice::ReadOnly));
        const QString cut = make(u"abgeschnitten.wav"_s, good.read(20));
        QTest::newRow("WAV cut inside its header") << cut << notPlayable(cut);
        const QString silent = file(u"ohne Frames.wav"_s);
        QVERIFY(testsupport::writeSoundFile(silent, 8000, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                                            std::vector<short>{}));
        QTest::newRow("WAV without frames") << silent << notPlayable(silent);
        // Opened as a file, a FIFO would wait for a writer for ever.
        const QString fifo = file(u"rohr.wav"_s);
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QTest::newRow("FIFO") << fifo << notPlayable(fifo);
    }

    void refusesWhatItCannotPlay() {
        QFETCH(QString, path);
        QFETCH(QString, message);

        const testsupport::AlsaCapture capture;
        QVERIFY(capture.isValid());
        const auto device = makeAlsaSoundDevice();
        QCOMPARE(messageOfOpen(*device, path), message);
        // Refused before the audio device was set up; nothing to play, nothing to close.
        device->play();
        device->close();
        QVERIFY(!capture.hasCaptured());
        checkGoodFilePlays(*device, capture);
    }

    void refusesAnUnreadableFile() {
        if (::geteuid() == 0)
            QSKIP("root reads every file");
        const QString path = file(u"gesperrt.wav"_s);
        QVERIFY(QFile::copy(good_, path));
        QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
        const auto device = makeAlsaSoundDevice();
        QCOMPARE(messageOfOpen(*device, path),
                 u"Die Datei „%1“ kann nicht gelesen werden."_s.arg(path));
    }

    // Devices that refuse, made for real through ALSA's configuration. The clock either woke
    // the device ahead (the refusal is then known when the alarm opens it) or opened it at the
    // alarm (the refusal comes once the sound thread has met it).
    void refusingDeviceGivesAGermanMessage_data() {
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<int>("channels");
        QTest::addColumn<bool>("woken");
        QTest::addColumn<QString>("message");

        const QString noDevice = u"Kein Audiogerät gefunden: „%1“ kann nicht abgespielt werden."_s;
        const QString noServer =
            u"Der Soundserver ist nicht erreichbar: „%1“ kann nicht abgespielt werden."_s;
        const QByteArray noCard = "pcm.!default { type hw card 99 }\n";
        const QByteArray deadServer =
            "pcm.!default { type pulse server \"unix:/nonexistent/vozurezuv-pulse\" }\n";
        for (const bool woken : {false, true}) {
            const char* const how = woken ? "woken ahead" : "opened at the alarm";
            QTest::addRow("no such sound card, %s", how) << noCard << 1 << woken << noDevice;
            if (pulsePluginInstalled())
                QTest::addRow("no sound server, %s", how) << deadServer << 1 << woken << noServer;
        }
    }
    void refusingDeviceGivesAGermanMessage() {
        QFETCH(QByteArray, config);
        QFETCH(int, channels);
        QFETCH(bool, woken);
        QFETCH(QString, message);

        const QString path = file(u"ton %1.wav"_s.arg(channels));
        QVERIFY(!writeFile(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, channels, 800, Kind::Short)
                     .isEmpty());
        const testsupport::AlsaConfig refusing(config);
        QVERIFY(refusing.isValid());
        const auto device = makeAlsaSoundDevice();
        QString shown;
        if (woken) {
            device->prepare(path);
            // Ahead of the alarm by more than the device is given to answer.
            QVERIFY(QTest::qWaitFor(
                [&] {
                    shown = messageOfOpen(*device, path);
                    return !shown.isEmpty();
                },
                10'000));
        } else {
            QCOMPARE(messageOfOpen(*device, path), QString());
            device->play();
            QVERIFY(QTest::qWaitFor([&device] { return !device->isPlaying(); }, 10'000));
            shown = device->takeFailure().value_or(QString());
            QCOMPARE(device->takeFailure(), std::nullopt); // once
            device->close();
        }
        QCOMPARE(shown, message.arg(path));
    }

    // The failures that cannot be brought about on a test machine (a card held by another
    // program, a device node the user may not open), by the error code ALSA gives.
    void alsaErrorsInGerman_data() {
        QTest::addColumn<int>("error");
        QTest::addColumn<SoundStep>("step");
        QTest::addColumn<QString>("message");
        QTest::newRow("device busy")
            << -EBUSY << SoundStep::Open
            << u"Das Audiogerät ist belegt: „/a b.wav“ kann nicht abgespielt werden."_s;
        QTest::newRow("permission denied")
            << -EACCES << SoundStep::Open
            << u"Kein Zugriff auf das Audiogerät: „/a b.wav“ kann nicht abgespielt werden."_s;
        QTest::newRow("no such device")
            << -ENODEV << SoundStep::Open
            << u"Kein Audiogerät gefunden: „/a b.wav“ kann nicht abgespielt werden."_s;
        QTest::newRow("no such file")
            << -ENOENT << SoundStep::Open
            << u"Kein Audiogerät gefunden: „/a b.wav“ kann nicht abgespielt werden."_s;
        QTest::newRow("device invalid")
            << -EINVAL << SoundStep::Open
            << u"Kein Audiogerät gefunden: „/a b.wav“ kann nicht abgespielt werden."_s;
        QTest::newRow("connection refused")
            << -ECONNREFUSED << SoundStep::Open
            << u"Der Soundserver ist nicht erreichbar: „/a b.wav“ kann nicht abgespielt werden."_s;
        QTest::newRow("format not supported")
            << -EINVAL << SoundStep::SetUp
            << u"Das Audiogerät kann das Format von „/a b.wav“ nicht abspielen."_s;
        // No German text fits: ALSA's own words after the German.
        QTest::newRow("input/output error")
            << -EIO << SoundStep::SetUp
            << u"Das Audiogerät kann „/a b.wav“ nicht abspielen: Input/output error"_s;
    }
    void alsaErrorsInGerman() {
        QFETCH(int, error);
        QFETCH(SoundStep, step);
        QFETCH(QString, message);
        QCOMPARE(soundDeviceMessage(error, u"/a b.wav"_s, step), message);
    }

    // A device whose open never returns (a FIFO nobody reads) holds only its sound thread: every
    // call returns at once, the first alarm that finds it hung says so, and while that thread is
    // held no other is started, however many alarms follow.
    void hungDeviceIsLeftBehind() {
        const QTemporaryDir fifoDir;
        const QString fifo = fifoDir.filePath(u"stau"_s);
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        const testsupport::AlsaConfig hung(
            "pcm.!default { type file slave.pcm { type null } file " +
            testsupport::AlsaConfig::quoted(fifo) + " }\n");
        SoundTiming timing;
        timing.answerWithin = std::chrono::milliseconds(0);
        const auto device = makeAlsaSoundDevice(timing);
        const int before = threadCount();
        device->prepare(good_);
        QCOMPARE(messageOfOpen(*device, good_), u"Das Audiogerät antwortet nicht."_s);
        QCOMPARE(threadCount(), before + 1);
        for (int alarm = 2; alarm <= 4; ++alarm) {
            device->prepare(good_);
            QCOMPARE(messageOfOpen(*device, good_), QString());
            device->play();
            QVERIFY(!device->isPlaying());
            QCOMPARE(device->takeFailure(), std::nullopt);
            device->close();
            QCOMPARE(threadCount(), before + 1);
        }
        // A reader lets the hung open go: the thread, told to stop long ago, ends.
        const int reader = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
        QVERIFY(reader >= 0);
        const bool ended = QTest::qWaitFor(
            [&] {
                char buffer[4096];
                while (::read(reader, buffer, sizeof buffer) > 0) {
                }
                return threadCount() == before;
            },
            10'000);
        ::close(reader);
        QVERIFY(ended);
    }

    void opensPlaysAndClosesInAnyOrder() {
        const testsupport::AlsaCapture capture;
        const auto device = makeAlsaSoundDevice();
        device->close();
        device->play();
        device->close();

        const QString other = file(u"other.wav"_s);
        const QByteArray otherBytes =
            writeFile(other, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 2, 5000, Kind::Short);
        QVERIFY(!otherBytes.isEmpty());
        // Opening again gives up the file before; a second play starts from the beginning.
        device->open(good_);
        device->open(other);
        playToEnd(*device);
        device->close();
        QCOMPARE(capture.captured(), otherBytes);
    }

    // The woken thread is given up at the alarm for another file (the operator changed the
    // alarm in the last second): it lets go of the device, and the alarm plays.
    void wokenForAnotherFileStillPlays() {
        const testsupport::AlsaCapture capture;
        const auto device = makeAlsaSoundDevice();
        const QString other = file(u"other2.wav"_s);
        const QByteArray otherBytes =
            writeFile(other, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 2, 5000, Kind::Short);
        QVERIFY(!otherBytes.isEmpty());
        device->prepare(good_);
        QCOMPARE(messageOfOpen(*device, other), QString());
        playToEnd(*device);
        QVERIFY(capture.captured().endsWith(otherBytes));
    }

    // A wake whose sink went away at once is replaced by a fresh one that plays the alarm
    // whole: no alarm was lost, and nothing is said.
    void wakeLostThenPlayedSaysNothing() {
        const QString first = file(u"first"_s);
        const QString second = file(u"second"_s);
        // The first reader ends at once; the next one reads all.
        const QString command =
            u"|if [ -e '%1' ]; then touch '%2'; exec cat >/dev/null; else touch '%1'; fi"_s.arg(
                first, second);
        const testsupport::AlsaConfig pipe(
            "pcm.!default { type file slave.pcm { type null } format raw file " +
            testsupport::AlsaConfig::quoted(command) + " }\n");
        QVERIFY(pipe.isValid());
        const auto device = makeAlsaSoundDevice();
        // Woken again at every tick, as the clock does, until the lost wake gave way to a
        // fresh one.
        QVERIFY(QTest::qWaitFor(
            [&] {
                device->prepare(good_);
                return QFile::exists(second);
            },
            10'000));
        QCOMPARE(messageOfOpen(*device, good_), QString());
        device->play();
        QVERIFY(QTest::qWaitFor([&] { return !device->isPlaying(); }, 10'000));
        const std::optional<QString> failure = device->takeFailure();
        device->close();
        QCOMPARE(failure.value_or(QString()), QString());
    }
};

QTEST_GUILESS_MAIN(TestAlsaSoundDevice)
#include "tst_alsasounddevice.moc"
