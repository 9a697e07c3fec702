// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A PulseAudio of the test's own, in user mode with a private home and runtime directory: a
// null sink "hall" as the default sink, ALSA's "default" pointed at it through the pulse
// plugin ("monitor" reads the sink's monitor), and parecord recording the monitor, so a test
// hears what the hall would hear. The sink never rewinds: one that does mixes anew what it
// had mixed ahead (when a stream starts or comes out of an underrun), and its monitor keeps
// what it recorded first, without the new stream's first samples.
// Only the processes started here are signalled, by their PIDs.

#include "common/AlsaCapture.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

#include <sys/types.h>

class PulseTestServer {
public:
    // The sink's format; a sound file of this rate and one channel reaches the monitor as it is.
    static constexpr int Rate = 48000;

    // `suspendWhenIdle`: the sink is suspended a second after its last client went.
    explicit PulseTestServer(bool suspendWhenIdle = false);
    ~PulseTestServer();
    PulseTestServer(const PulseTestServer&) = delete;
    PulseTestServer& operator=(const PulseTestServer&) = delete;

    // pulseaudio or parecord is not installed: the test skips.
    static bool isInstalled();
    bool isRunning() const { return server_ > 0 && error_.isEmpty(); }
    QString error() const { return error_; }
    QString socket() const { return dir_.filePath(QStringLiteral("native")); }

    // Starts recording the monitor into a fresh file (16-bit mono at Rate).
    bool startRecording();
    // The samples recorded so far.
    QByteArray recorded() const;

    // Sends a signal to the server (SIGKILL, SIGSTOP, SIGCONT).
    void signal(int sig) const;
    // Kills the server and starts it again on the same socket, as a desktop session's server
    // restarts; the recorder and the other client are not started again.
    bool restart();
    // The streams playing on the server now (pactl's sink inputs that are not corked), -1 when
    // it does not answer.
    int playingStreams();
    // Another client that plays silence on the sink for as long as this object lives; true once
    // its stream plays.
    bool startOtherClient();

private:
    bool startServer();
    // Starts `command` with the test's home and runtime directory, its output into `output`.
    pid_t spawn(const QStringList& command, const QString& output = {});
    static void end(pid_t& pid);

    QTemporaryDir dir_;
    std::unique_ptr<testsupport::AlsaConfig> alsa_;
    pid_t server_ = -1;
    pid_t recorder_ = -1;
    pid_t other_ = -1;
    QString error_;
};
