// The alarm through the real sound device: the file named in the panel is what the hall hears,
// captured from an ALSA file device; a file that cannot play is said once and the clock goes on.

#include "ClockFixture.h"

#include "common/AlsaCapture.h"
#include "controls/TMultiBaseEdit.h"

#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <sndfile.h>

class TestAlarmSound : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { ClockFixture::pinTimeZone(); }
    void alarmPlaysTheFileOfThePanel();
    void unplayableFileIsShownAndTheClockGoesOn();
};

namespace {
std::vector<short> tone(short from, int frames) {
    std::vector<short> s(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i)
        s[static_cast<size_t>(i)] = static_cast<short>(from + i * 7);
    return s;
}

QByteArray bytesOf(const std::vector<short>& samples) {
    return {reinterpret_cast<const char*>(samples.data()),
            static_cast<qsizetype>(samples.size() * sizeof(short))};
}

// Runs a 3-second round from a press of Start at 0.000 up to its alarm.
void runToTheAlarm(ClockFixture& fx) {
    TfrmClock& f = *fx.form;
    ClockFixture::typeInto(f.edPeriodeS, QStringLiteral("3"));
    fx.clock.set(ClockFixture::base());
    QTest::mouseClick(f.sbtStart, Qt::LeftButton);
    for (int k = 1; k <= 4; ++k)
        fx.tickAt(k * 1000LL + 2);
}
} // namespace

void TestAlarmSound::alarmPlaysTheFileOfThePanel() {
    vztest::AlsaCapture capture;
    QVERIFY(capture.isValid());
    ClockFixture fx;
    const QString gong = fx.home.filePath(QStringLiteral("gong.wav"));
    const QString bell = fx.home.filePath(QStringLiteral("glocke.wav"));
    QVERIFY(vztest::writeSoundFile(gong, 8000, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16, tone(1, 800)));
    QVERIFY(
        vztest::writeSoundFile(bell, 8000, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16, tone(-3000, 1200)));
    TfrmClock& f = fx.create(makeAlsaSoundDevice());
    f.show();
    f.edAlarmton->setText(gong);
    f.edAlarmton->setFocus(Qt::TabFocusReason);
    f.edAlarmton->selectAll();
    QTest::keyClicks(f.edAlarmton, bell);
    runToTheAlarm(fx);
    QVERIFY(fx.boxText().isEmpty());
    QTRY_VERIFY(!f.playClock.Playing());
    QCOMPARE(capture.captured(), bytesOf(tone(-3000, 1200)));
}

void TestAlarmSound::unplayableFileIsShownAndTheClockGoesOn() {
    vztest::AlsaCapture capture;
    ClockFixture fx;
    TfrmClock& f = fx.create(makeAlsaSoundDevice());
    f.show();
    const QString missing = fx.home.filePath(QStringLiteral("fehlt.wav"));
    f.edAlarmton->setText(missing);
    runToTheAlarm(fx);
    QVERIFY2(fx.boxText().contains(missing), qPrintable(fx.boxText()));
    QVERIFY(!capture.hasCaptured());
    fx.closeBox();
    // The tick after the failed alarm began the next round, and the count goes on in it.
    fx.tickAt(5'002);
    QCOMPARE(fx.count(), QStringLiteral("00:00:01"));
    QVERIFY(fx.boxText().isEmpty());
}

QTEST_MAIN(TestAlarmSound)
#include "tst_alarmsound.moc"
