// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/ScreenSaverTestServers.h"

#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;

extern char** environ;

namespace {
constexpr int StartTimeoutMs = 10'000;
}

ChildProcess::~ChildProcess() {
    stop();
}

bool ChildProcess::start(const QString& program, const QStringList& arguments) {
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty()) {
        error_ = u"%1 is not installed"_s.arg(program);
        return false;
    }
    std::vector<QByteArray> args{QFile::encodeName(path)};
    for (const QString& argument : arguments)
        args.push_back(argument.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    int out[2];
    if (pipe(out) != 0) {
        error_ = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    // The servers' chatter (keymap compiler warnings and the like) is no part of the test.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        pid_ = -1;
        close(out[0]);
        error_ = u"cannot start %1: %2"_s.arg(program, QString::fromLocal8Bit(strerror(spawned)));
        return false;
    }

    QByteArray line;
    pollfd fd{out[0], POLLIN, 0};
    while (!line.endsWith('\n') && poll(&fd, 1, StartTimeoutMs) > 0) {
        char c = 0;
        if (read(out[0], &c, 1) != 1)
            break;
        line.append(c);
    }
    close(out[0]);
    firstLine_ = QString::fromLocal8Bit(line).trimmed();
    if (firstLine_.isEmpty()) {
        error_ = u"%1 did not start"_s.arg(program);
        stop();
        return false;
    }
    return true;
}

void ChildProcess::stop() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
}

PrivateSessionBus::PrivateSessionBus() {
    const QString config = dir_.filePath(u"session.conf"_s);
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)) {
        error_ = file.errorString();
        return;
    }
    file.write(uR"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)"_s.arg(dir_.path())
                   .toUtf8());
    file.close();
    if (!daemon_.start(u"dbus-daemon"_s, {u"--config-file=%1"_s.arg(config), u"--nofork"_s,
                                          u"--nopidfile"_s, u"--print-address=1"_s})) {
        error_ = daemon_.error();
        return;
    }
    address_ = daemon_.firstLine();
}

VirtualXServer::VirtualXServer() {
    if (!server_.start(u"Xvfb"_s, {u"-displayfd"_s, u"1"_s, u"-nolisten"_s, u"tcp"_s, u"-screen"_s,
                                   u"0"_s, u"640x480x24"_s})) {
        error_ = server_.error();
        return;
    }
    display_ = u':' + server_.firstLine();
}
