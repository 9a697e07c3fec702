// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The servers the screensaver tests talk to, started by the test itself and stopped with it: a
// private session bus (dbus-daemon) and a virtual X server (Xvfb). Both are started before the
// test's application, so nothing of Qt ever reaches the developer's own desktop session.

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <sys/types.h>

// A helper program whose first line of output tells where it can be reached.
class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts `program` (looked up in PATH) and reads its first line of output; false with
    // error() set when the program is missing or said nothing within a few seconds.
    bool start(const QString& program, const QStringList& arguments);
    QString firstLine() const { return firstLine_; }
    QString error() const { return error_; }

private:
    void stop();

    pid_t pid_ = -1;
    QString firstLine_;
    QString error_;
};

// dbus-daemon on a configuration of its own: no activatable services, so the only
// org.freedesktop.ScreenSaver on it is the test's fake.
class PrivateSessionBus {
public:
    PrivateSessionBus();
    bool isRunning() const { return !address_.isEmpty(); }
    QString address() const { return address_; }
    QString error() const { return error_; }

private:
    QTemporaryDir dir_;
    ChildProcess daemon_;
    QString address_;
    QString error_;
};

// Xvfb on the first free display number.
class VirtualXServer {
public:
    VirtualXServer();
    bool isRunning() const { return !display_.isEmpty(); }
    // ":N", for DISPLAY.
    QString display() const { return display_; }
    QString error() const { return error_; }

private:
    ChildProcess server_;
    QString display_;
    QString error_;
};
