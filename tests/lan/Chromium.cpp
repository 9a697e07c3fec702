// SPDX-License-Identifier: GPL-3.0-or-later
#include "Chromium.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

QString Chromium::program() {
    return QStandardPaths::findExecutable(u"chromium"_s);
}

Chromium::Chromium() {
    const QString path = program();
    if (path.isEmpty() || !profile_.isValid())
        return;
    int commands[2];
    int answers[2];
    if (pipe2(commands, O_CLOEXEC) != 0)
        return;
    if (pipe2(answers, O_CLOEXEC) != 0) {
        ::close(commands[0]);
        ::close(commands[1]);
        return;
    }
    QList<QByteArray> args{path.toLocal8Bit(),
                           "--headless",
                           "--disable-gpu",
                           "--no-first-run",
                           "--no-default-browser-check",
                           "--disable-background-networking",
                           "--disable-component-update",
                           "--disable-sync",
                           "--disable-extensions",
                           "--disable-background-timer-throttling",
                           "--disable-renderer-backgrounding",
                           "--disable-backgrounding-occluded-windows",
                           "--remote-debugging-pipe",
                           "--user-data-dir=" + profile_.path().toLocal8Bit(),
                           "about:blank"};
    // Chromium's sandbox needs namespaces that root in a container often lacks; as root only.
    if (geteuid() == 0)
        args.insert(1, "--no-sandbox");
    std::vector<char*> argv;
    for (QByteArray& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const QByteArray log = (profile_.path() + u"/chromium.log"_s).toLocal8Bit();

    pid_ = fork();
    if (pid_ == 0) {
        // Out of the way of 3 and 4 first, then onto them.
        const int in = fcntl(commands[0], F_DUPFD, 10);
        const int out = fcntl(answers[1], F_DUPFD, 10);
        dup2(in, 3);
        dup2(out, 4);
        const int logFd = ::open(log.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (logFd >= 0) {
            dup2(logFd, 1);
            dup2(logFd, 2);
        }
        const int devNull = ::open("/dev/null", O_RDONLY);
        if (devNull >= 0)
            dup2(devNull, 0);
        execv(argv[0], argv.data());
        _exit(127);
    }
    ::close(commands[0]);
    ::close(answers[1]);
    if (pid_ < 0) {
        ::close(commands[1]);
        ::close(answers[0]);
        return;
    }
    toBrowser_ = commands[1];
    fromBrowser_ = answers[0];
}

Chromium::~Chromium() {
    if (toBrowser_ >= 0)
        ::close(toBrowser_);
    if (fromBrowser_ >= 0)
        ::close(fromBrowser_);
    if (pid_ > 0) {
        // Closing the pipe ends it; otherwise its own process group is asked, then told.
        QElapsedTimer t;
        t.start();
        int status = 0;
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (t.elapsed() > 3'000) {
                ::kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
                break;
            }
            if (t.elapsed() > 1'000)
                ::kill(pid_, SIGTERM);
            usleep(20'000);
        }
    }
}

QJsonObject Chromium::call(const QString& method, const QJsonObject& params, bool page, int ms) {
    if (toBrowser_ < 0)
        return {};
    const int id = nextId_++;
    QJsonObject message{{u"id"_s, id}, {u"method"_s, method}, {u"params"_s, params}};
    if (page)
        message.insert(u"sessionId"_s, session_);
    QByteArray bytes = QJsonDocument(message).toJson(QJsonDocument::Compact);
    bytes.append('\0');
    for (qsizetype sent = 0; sent < bytes.size();) {
        const ssize_t n = ::write(toBrowser_, bytes.constData() + sent, bytes.size() - sent);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return {};
        sent += n;
    }
    QElapsedTimer t;
    t.start();
    for (;;) {
        for (qsizetype end; (end = in_.indexOf('\0')) >= 0;) {
            const QJsonObject answer = QJsonDocument::fromJson(in_.left(end)).object();
            in_.remove(0, end + 1);
            if (answer.value(u"id"_s).toInt() == id)
                return answer;
        }
        if (t.elapsed() > ms)
            return {};
        // The caller's window ticks meanwhile.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        pollfd p{fromBrowser_, POLLIN, 0};
        if (::poll(&p, 1, 5) > 0) {
            char buffer[65536];
            const ssize_t n = ::read(fromBrowser_, buffer, sizeof buffer);
            if (n > 0)
                in_.append(buffer, n);
            else if (n == 0)
                return {};
        }
    }
}

bool Chromium::open(const QString& url, int width, int height) {
    const QJsonObject created =
        call(u"Target.createTarget"_s, {{u"url"_s, u"about:blank"_s}}, false, 20'000);
    const QString target = created.value(u"result"_s).toObject().value(u"targetId"_s).toString();
    if (target.isEmpty())
        return false;
    const QJsonObject attached = call(
        u"Target.attachToTarget"_s, {{u"targetId"_s, target}, {u"flatten"_s, true}}, false, 10'000);
    session_ = attached.value(u"result"_s).toObject().value(u"sessionId"_s).toString();
    if (session_.isEmpty())
        return false;
    call(u"Emulation.setDeviceMetricsOverride"_s,
         {{u"width"_s, width},
          {u"height"_s, height},
          {u"deviceScaleFactor"_s, 1},
          {u"mobile"_s, false}},
         true, 10'000);
    const QJsonObject navigated = call(u"Page.navigate"_s, {{u"url"_s, url}}, true, 10'000);
    return navigated.contains(u"result"_s) &&
           !navigated.value(u"result"_s).toObject().contains(u"errorText"_s);
}

QJsonValue Chromium::evaluate(const QString& expression, int ms) {
    const QJsonObject answer =
        call(u"Runtime.evaluate"_s, {{u"expression"_s, expression}, {u"returnByValue"_s, true}},
             true, ms);
    const QJsonObject result = answer.value(u"result"_s).toObject();
    if (result.contains(u"exceptionDetails"_s))
        return QJsonValue();
    return result.value(u"result"_s).toObject().value(u"value"_s);
}

QByteArray Chromium::screenshot() {
    const QJsonObject answer =
        call(u"Page.captureScreenshot"_s, {{u"format"_s, u"png"_s}}, true, 10'000);
    return QByteArray::fromBase64(
        answer.value(u"result"_s).toObject().value(u"data"_s).toString().toLatin1());
}
