// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A PipeWire of the benchmark's own, run from Debian's packages unpacked beside the installed
// PulseAudio (bench/pipewire_beside.sh): pipewire and WirePlumber on a private runtime directory
// and session bus, a null sink "hall" as the default sink, ALSA's "default" pointed at it through
// PipeWire's ALSA plugin, and "monitor" reading what the sink plays.
// Only the processes started here are signalled, by their PIDs.

#include "common/AlsaCapture.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

#include <sys/types.h>

class PipeWireBeside {
public:
    static constexpr int Rate = 48000;

    // The process environment a client of the unpacked PipeWire in `root` needs before it starts
    // (the ALSA plugin links libpipewire, found only through LD_LIBRARY_PATH). False when `root`
    // does not hold an unpacked PipeWire.
    static bool setClientEnvironment(const QString& root, QString* error);
    // The environment is already in force (so the process need not start again).
    static bool clientEnvironmentSet(const QString& root);

    // `suspendWhenIdle`: the sink is suspended a second after its last link went.
    PipeWireBeside(const QString& root, bool suspendWhenIdle);
    ~PipeWireBeside();
    PipeWireBeside(const PipeWireBeside&) = delete;
    PipeWireBeside& operator=(const PipeWireBeside&) = delete;

    bool isRunning() const { return error_.isEmpty(); }
    QString error() const { return error_; }

    // Another client that plays silence on the sink for as long as this object lives.
    bool startOtherClient();

private:
    pid_t spawn(const QStringList& command, const QString& output = {});
    bool waitFor(const QStringList& command, const QByteArray& expected);
    static void end(pid_t& pid);

    QString root_;
    QTemporaryDir dir_;
    std::unique_ptr<testsupport::AlsaConfig> alsa_;
    pid_t bus_ = -1;
    pid_t server_ = -1;
    pid_t session_ = -1;
    pid_t other_ = -1;
    QString error_;
};
