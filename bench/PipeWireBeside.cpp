// SPDX-License-Identifier: GPL-3.0-or-later
#include "PipeWireBeside.h"

#include "common/IsolatedProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <csignal>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace {
constexpr int StartTimeoutMs = 10'000;

// The multiarch library directory of the unpacked packages (usr/lib/x86_64-linux-gnu here).
QString libDir(const QString& root) {
    const QDir lib(root + u"/root/usr/lib"_s);
    for (const QString& sub : lib.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (QFileInfo::exists(lib.filePath(sub + u"/libpipewire-0.3.so.0"_s)))
            return lib.filePath(sub);
    }
    return {};
}

void setEnv(const char* name, const QString& value) {
    ::setenv(name, QFile::encodeName(value).constData(), 1);
}
} // namespace

bool PipeWireBeside::setClientEnvironment(const QString& root, QString* error) {
    const QString lib = libDir(root);
    if (lib.isEmpty() || !QFileInfo::exists(root + u"/root/usr/bin/pipewire"_s) ||
        !QFileInfo::exists(lib + u"/alsa-lib/libasound_module_pcm_pipewire.so"_s)) {
        *error = u"%1 holds no unpacked PipeWire (bench/pipewire_beside.sh %1)"_s.arg(root);
        return false;
    }
    const QByteArray previous = qgetenv("LD_LIBRARY_PATH");
    setEnv("LD_LIBRARY_PATH",
           previous.isEmpty() ? lib : lib + u':' + QString::fromLocal8Bit(previous));
    setEnv("SPA_PLUGIN_DIR", lib + u"/spa-0.2"_s);
    setEnv("PIPEWIRE_MODULE_DIR", lib + u"/pipewire-0.3"_s);
    setEnv("PIPEWIRE_CONFIG_DIR", root + u"/root/usr/share/pipewire"_s);
    setEnv("WIREPLUMBER_MODULE_DIR", lib + u"/wireplumber-0.4"_s);
    setEnv("WIREPLUMBER_DATA_DIR", root + u"/root/usr/share/wireplumber"_s);
    setEnv("WIREPLUMBER_CONFIG_DIR", root + u"/root/usr/share/wireplumber"_s);
    return true;
}

bool PipeWireBeside::clientEnvironmentSet(const QString& root) {
    const QString lib = libDir(root);
    return !lib.isEmpty() && QString::fromLocal8Bit(qgetenv("LD_LIBRARY_PATH")).startsWith(lib);
}

PipeWireBeside::PipeWireBeside(const QString& root, bool suspendWhenIdle) : root_(root) {
    if (!dir_.isValid()) {
        error_ = u"no temporary directory"_s;
        return;
    }
    for (const char* sub : {"home", "run", "conf/pipewire.conf.d"})
        QDir(dir_.path()).mkpath(QString::fromLatin1(sub));
    QFile::setPermissions(dir_.filePath(u"run"_s),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The server's configuration: Debian's, and the null sink beside it. WirePlumber suspends a
    // node idle for session.suspend-timeout-seconds (0: never).
    const QDir share(root + u"/root/usr/share/pipewire"_s);
    for (const QString& conf : share.entryList({u"*.conf"_s}, QDir::Files))
        QFile::copy(share.filePath(conf), dir_.filePath(u"conf/"_s + conf));
    QFile sink(dir_.filePath(u"conf/pipewire.conf.d/hall.conf"_s));
    if (!sink.open(QIODevice::WriteOnly)) {
        error_ = sink.errorString();
        return;
    }
    sink.write(u"context.objects = [\n"
               "  { factory = adapter args = {\n"
               "      factory.name = support.null-audio-sink\n"
               "      node.name = \"hall\" node.description = \"hall\"\n"
               "      media.class = \"Audio/Sink\"\n"
               "      audio.rate = %1 audio.channels = 1 audio.position = [ MONO ]\n"
               "      session.suspend-timeout-seconds = %2\n"
               "      object.linger = true\n"
               "  } }\n"
               "]\n"_s.arg(Rate)
                   .arg(suspendWhenIdle ? 1 : 0)
                   .toUtf8());
    sink.close();
    setEnv("PIPEWIRE_CONFIG_DIR", dir_.filePath(u"conf"_s));
    setEnv("PIPEWIRE_RUNTIME_DIR", dir_.filePath(u"run"_s));
    setEnv("DBUS_SESSION_BUS_ADDRESS", u"unix:path="_s + dir_.filePath(u"run/bus"_s));

    // WirePlumber needs a session bus; it gets one of its own.
    bus_ = spawn({u"dbus-daemon"_s, u"--session"_s, u"--nofork"_s, u"--nopidfile"_s,
                  u"--address=unix:path="_s + dir_.filePath(u"run/bus"_s)});
    if (bus_ <= 0 ||
        !QTest::qWaitFor([this] { return QFileInfo::exists(dir_.filePath(u"run/bus"_s)); },
                         StartTimeoutMs)) {
        error_ = u"cannot start a session bus (dbus-daemon)"_s;
        return;
    }
    const QString bin = root + u"/root/usr/bin/"_s;
    server_ = spawn({bin + u"pipewire"_s});
    if (server_ <= 0 ||
        !waitFor({bin + u"pw-cli"_s, u"ls"_s, u"Node"_s}, QByteArrayLiteral("\"hall\""))) {
        error_ = u"pipewire did not come up"_s;
        return;
    }
    // Up once WirePlumber has made the sink the default.
    session_ = spawn({bin + u"wireplumber"_s});
    if (session_ <= 0 || !waitFor({bin + u"pw-metadata"_s, u"0"_s, u"default.audio.sink"_s},
                                  QByteArrayLiteral("hall"))) {
        error_ = u"wireplumber did not make the sink the default"_s;
        return;
    }
    const QByteArray plugin = testsupport::AlsaConfig::quoted(
        libDir(root) + u"/alsa-lib/libasound_module_pcm_pipewire.so"_s);
    alsa_ = std::make_unique<testsupport::AlsaConfig>(
        "pcm_type.pipewire { lib " + plugin + " }\n" + "pcm.!default { type pipewire }\n" +
        "pcm.monitor { type pipewire capture_node hall }\n");
    if (!alsa_->isValid())
        error_ = u"cannot write the ALSA configuration"_s;
}

PipeWireBeside::~PipeWireBeside() {
    end(other_);
    end(session_);
    end(server_);
    end(bus_);
}

bool PipeWireBeside::startOtherClient() {
    end(other_);
    // A mono WAV of silence far longer than any run: pw-cat plays files, not a raw stream.
    const QString file = dir_.filePath(u"silence.wav"_s);
    const std::vector<short> silence(static_cast<std::size_t>(Rate) * 600);
    if (!testsupport::writeSoundFile(file, Rate, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16, silence))
        return false;
    other_ = spawn({root_ + u"/root/usr/bin/pw-cat"_s, u"--playback"_s, file});
    return other_ > 0;
}

bool PipeWireBeside::waitFor(const QStringList& command, const QByteArray& expected) {
    const QString out = dir_.filePath(u"probe.txt"_s);
    return QTest::qWaitFor(
        [&] {
            const pid_t probe = spawn(command, out);
            int status = 0;
            if (probe <= 0 || ::waitpid(probe, &status, 0) != probe)
                return false;
            QFile file(out);
            return file.open(QIODevice::ReadOnly) && file.readAll().contains(expected);
        },
        StartTimeoutMs);
}

pid_t PipeWireBeside::spawn(const QStringList& command, const QString& output) {
    const QString program =
        command.first().contains(u'/') ? command.first() : u"/usr/bin/"_s + command.first();
    // The servers and their clients see only the benchmark's home and runtime directory.
    return testsupport::spawnIsolated(program, command.mid(1), dir_.filePath(u"home"_s),
                                      dir_.filePath(u"run"_s), output, dir_.filePath(u"log.txt"_s));
}

void PipeWireBeside::end(pid_t& pid) {
    if (pid > 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        pid = -1;
    }
}
