// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/PulseTestServer.h"

#include "common/IsolatedProcess.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QStandardPaths>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace {
constexpr int StartTimeoutMs = 10'000;
}

bool PulseTestServer::isInstalled() {
    return !QStandardPaths::findExecutable(u"pulseaudio"_s).isEmpty() &&
           !QStandardPaths::findExecutable(u"parecord"_s).isEmpty() &&
           !QStandardPaths::findExecutable(u"pactl"_s).isEmpty();
}

PulseTestServer::PulseTestServer(bool suspendWhenIdle) {
    if (!dir_.isValid()) {
        error_ = u"no temporary directory"_s;
        return;
    }
    for (const char* sub : {"home", "run"})
        QDir(dir_.path()).mkdir(QString::fromLatin1(sub));
    QFile script(dir_.filePath(u"hall.pa"_s));
    if (!script.open(QIODevice::WriteOnly)) {
        error_ = script.errorString();
        return;
    }
    script.write(
        u"load-module module-null-sink sink_name=hall rate=%1 channels=1 format=s16le norewinds=1\n"
        "set-default-sink hall\n"
        "load-module module-native-protocol-unix socket=%2 auth-anonymous=1\n"_s.arg(Rate)
            .arg(socket())
            .toUtf8());
    if (suspendWhenIdle)
        script.write("load-module module-suspend-on-idle timeout=1\n");
    script.close();
    if (!startServer())
        return;
    const QByteArray server = testsupport::AlsaConfig::quoted(u"unix:"_s + socket());
    alsa_ = std::make_unique<testsupport::AlsaConfig>(
        "pcm.!default { type pulse server " + server + " }\n" +
        "ctl.!default { type pulse server " + server + " }\n" + "pcm.monitor { type pulse server " +
        server + " device hall.monitor }\n");
    if (!alsa_->isValid())
        error_ = u"cannot write the ALSA configuration"_s;
}

bool PulseTestServer::startServer() {
    server_ = spawn({u"pulseaudio"_s, u"-n"_s, u"-F"_s, dir_.filePath(u"hall.pa"_s),
                     u"--exit-idle-time=-1"_s, u"--daemonize=no"_s, u"--use-pid-file=no"_s,
                     u"--disallow-exit"_s, u"--log-target=stderr"_s,
                     // PulseAudio 16.1 aborts (memblock_replace_import) when a client whose
                     // blocks it passed on by memfd to the monitor's reader disconnects.
                     u"--enable-memfd=no"_s});
    if (server_ <= 0) {
        error_ = u"cannot start pulseaudio"_s;
        return false;
    }
    // Up once it answers on its socket.
    const bool up = QTest::qWaitFor(
        [this] {
            const pid_t probe = spawn({u"pactl"_s, u"-s"_s, u"unix:"_s + socket(), u"info"_s});
            int status = 0;
            return probe > 0 && ::waitpid(probe, &status, 0) == probe && WIFEXITED(status) &&
                   WEXITSTATUS(status) == 0;
        },
        StartTimeoutMs);
    if (!up) {
        error_ = u"pulseaudio did not come up"_s;
        return false;
    }
    return true;
}

bool PulseTestServer::restart() {
    ::kill(server_, SIGCONT);
    end(server_);
    return startServer();
}

PulseTestServer::~PulseTestServer() {
    end(other_);
    end(recorder_);
    if (server_ > 0)
        ::kill(server_, SIGCONT);
    end(server_);
}

bool PulseTestServer::startRecording() {
    end(recorder_);
    const QString file = dir_.filePath(u"monitor.raw"_s);
    QFile::remove(file);
    recorder_ = spawn({u"parecord"_s, u"-s"_s, u"unix:"_s + socket(), u"-d"_s, u"hall.monitor"_s,
                       u"--raw"_s, u"--format=s16le"_s, u"--rate=%1"_s.arg(Rate), u"--channels=1"_s,
                       u"--latency-msec=10"_s, file});
    if (recorder_ <= 0)
        return false;
    // Recording once the file grows.
    return QTest::qWaitFor([file] { return QFile(file).size() > 0; }, StartTimeoutMs);
}

int PulseTestServer::playingStreams() {
    const QString out = dir_.filePath(u"streams.json"_s);
    const pid_t pactl = spawn({u"pactl"_s, u"-s"_s, u"unix:"_s + socket(), u"--format=json"_s,
                               u"list"_s, u"sink-inputs"_s},
                              out);
    int status = 0;
    if (pactl <= 0 || ::waitpid(pactl, &status, 0) != pactl || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return -1;
    QFile file(out);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QJsonDocument streams = QJsonDocument::fromJson(file.readAll());
    if (!streams.isArray())
        return -1;
    const QJsonArray all = streams.array();
    return static_cast<int>(std::count_if(all.begin(), all.end(), [](const QJsonValue& stream) {
        return !stream[u"corked"_s].toBool(true);
    }));
}

bool PulseTestServer::startOtherClient() {
    end(other_);
    const int before = playingStreams();
    other_ = spawn({u"pacat"_s, u"-s"_s, u"unix:"_s + socket(), u"--raw"_s, u"--format=s16le"_s,
                    u"--rate=%1"_s.arg(Rate), u"--channels=1"_s, u"/dev/zero"_s});
    // Started once its stream plays: until then the test would take it for one of its own.
    return other_ > 0 && before >= 0 &&
           QTest::qWaitFor([&] { return playingStreams() > before; }, StartTimeoutMs);
}

QByteArray PulseTestServer::recorded() const {
    QFile file(dir_.filePath(u"monitor.raw"_s));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void PulseTestServer::signal(int sig) const {
    if (server_ > 0)
        ::kill(server_, sig);
}

pid_t PulseTestServer::spawn(const QStringList& command, const QString& output) {
    const QString program = QStandardPaths::findExecutable(command.first());
    if (program.isEmpty())
        return -1;
    // The server and its clients see only the test's home and runtime directory.
    return testsupport::spawnIsolated(program, command.mid(1), dir_.filePath(u"home"_s),
                                      dir_.filePath(u"run"_s), output, {}, {"PULSE_"});
}

void PulseTestServer::end(pid_t& pid) {
    if (pid > 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        pid = -1;
    }
}
