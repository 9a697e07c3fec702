// SPDX-License-Identifier: GPL-3.0-or-later
// The tournament program saving QUENZO.INI while the clock reads or saves it: a second process
// rewrites the file in place in small chunks with pauses, and the clock acts at a different
// moment of that write in each round. The other program's text is always whole afterwards;
// the clock's change is in it, or the close was refused with the message.

#include "ClockFixture.h"

#include "settings/Setting.h"
#include "widgets/TMultiBaseEdit.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

namespace {

constexpr int Rounds = 24;
constexpr int ChunkBytes = 200;
constexpr int PauseMicroseconds = 2000;
// Generous: only a machine under heavy load makes the writer take this long.
constexpr int ProcessTimeoutMs = 20'000;

// The other program's text of round `round`: its own section first, the clock's keys at the
// end, so that a file read or kept only in part lacks them.
QByteArray tournamentText(int round) {
    QByteArray text = "[Turnier]\r\nRunde=" + QByteArray::number(round) + "\r\n";
    for (int pair = 1; pair <= 60; ++pair)
        text += "Paar " + QByteArray::number(pair) + "=Spielerin " + QByteArray::number(round) +
                " / Spieler " + QByteArray::number(pair) + "\r\n";
    return text + "[QUENZO]\r\nUhr, Countdown=0\r\nUhr, PeriodeStd=0\r\nUhr, PeriodeMin=" +
           QByteArray::number(round % 50 + 1) +
           "\r\nUhr, PeriodeSek=0\r\nUhr, WarnungMin=0\r\nUhr, WarnungSek=0\r\n"
           "Uhr, PauseMin=1\r\nUhr, PauseSek=0\r\nUhr, Alarmton=/srv/gong.wav\r\n";
}

int chunksOf(const QByteArray& text) {
    return int((text.size() + ChunkBytes - 1) / ChunkBytes);
}

} // namespace

class TestSaveRace : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { ClockFixture::pinTimeZone(); }
    void init() {
        fx = std::make_unique<ClockFixture>();
        QVERIFY(QDir().mkpath(configDir()));
    }
    void cleanup() {
        fx.reset();
        stopWriter();
    }

    void closeWhileTheOtherProgramWrites();
    void openWhileTheOtherProgramWrites();

private:
    QString configDir() const { return fx->home.filePath(QStringLiteral(".config")); }
    QString iniPath() const { return configDir() + QStringLiteral("/QUENZO.INI"); }
    QByteArray readIni() const {
        QFile file(iniPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    void writeIni(const QByteArray& bytes) {
        QFile file(iniPath());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(bytes), bytes.size());
    }

    // Starts the other program on `text` and returns once it has reported `lines` lines: "open",
    // then one per chunk written.
    void startWriter(const QByteArray& text, int lines) {
        const QString source = fx->home.filePath(QStringLiteral("source.ini"));
        QFile file(source);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(text), text.size());
        file.close();
        writer_ = std::make_unique<QProcess>();
        writer_->start(
            QStringLiteral(VZ_SLOW_WRITER),
            {iniPath(), source, QString::number(ChunkBytes), QString::number(PauseMicroseconds)});
        QVERIFY(writer_->waitForStarted(ProcessTimeoutMs));
        int seen = 0;
        while (seen < lines) {
            if (!writer_->canReadLine())
                QVERIFY(writer_->waitForReadyRead(ProcessTimeoutMs));
            while (seen < lines && writer_->canReadLine()) {
                writer_->readLine();
                ++seen;
            }
        }
    }
    void waitForWriter() {
        QVERIFY(writer_->waitForFinished(ProcessTimeoutMs));
        QCOMPARE(writer_->exitStatus(), QProcess::NormalExit);
        QCOMPARE(writer_->exitCode(), 0);
    }
    // Ends the writer by its process id, should a failed check have left it running.
    void stopWriter() {
        if (writer_ && writer_->state() != QProcess::NotRunning) {
            writer_->kill();
            writer_->waitForFinished(ProcessTimeoutMs);
        }
        writer_.reset();
    }

    std::unique_ptr<ClockFixture> fx;
    std::unique_ptr<QProcess> writer_;
};

void TestSaveRace::closeWhileTheOtherProgramWrites() {
    int refused = 0;
    for (int round = 1; round <= Rounds; ++round) {
        writeIni(tournamentText(0));
        TfrmClock& f = fx->create();
        f.show();
        const QString pause = QString::number(round % 59 + 1);
        f.edPauseS->setText(pause);

        const QByteArray text = tournamentText(round);
        startWriter(text, 1 + round % chunksOf(text));
        const bool closed = f.close();
        waitForWriter();

        const QByteArray after = readIni();
        if (closed) {
            QCOMPARE(after, QByteArray(text).replace("Uhr, PauseSek=0",
                                                     "Uhr, PauseSek=" + pause.toLatin1()));
        } else {
            ++refused;
            QCOMPARE(fx->boxText(), QStringLiteral("nach QUENZO.INI kann nicht geschrieben werden: "
                                                   "ein anderes Programm schreibt gerade in die "
                                                   "Datei."));
            QCOMPARE(after, text);
        }
        fx->form.reset();
        writer_.reset();
    }
    // The writer takes some 25 ms, the clock waits up to a second: refusals would mean the
    // clock no longer waits for a writer to finish.
    QCOMPARE(refused, 0);
}

void TestSaveRace::openWhileTheOtherProgramWrites() {
    for (int round = 1; round <= Rounds; ++round) {
        writeIni(tournamentText(0));
        const QByteArray text = tournamentText(round);
        startWriter(text, 1 + round % chunksOf(text));
        TfrmClock& f = fx->create();
        QCOMPARE(f.edPeriodeM->text(), QString::number(round % 50 + 1));
        QCOMPARE(fx->boxText(), QString());
        waitForWriter();
        fx->form.reset();
        QCOMPARE(readIni(), text);
        writer_.reset();
    }
}

QTEST_MAIN(TestSaveRace)
#include "tst_saverace.moc"
