// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Debian's chromium, headless, with a profile of its own in a temporary directory, driven
// through its DevTools protocol over the pipe it offers (--remote-debugging-pipe: it reads
// commands from descriptor 3 and writes answers to descriptor 4, each a JSON text ended by a NUL
// byte). No websocket and no driver are needed. Every wait is bounded; the browser is ended by its
// process id when the object goes.

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QTemporaryDir>

#include <sys/types.h>

class Chromium {
public:
    // The program's path, or empty when it is not installed.
    static QString program();

    Chromium();
    ~Chromium();
    Chromium(const Chromium&) = delete;
    Chromium& operator=(const Chromium&) = delete;

    bool started() const { return pid_ > 0; }

    // Opens a page of `width` x `height` CSS pixels at `url` and attaches to it.
    bool open(const QString& url, int width = 1280, int height = 720);
    // Evaluates a script expression in the page; its value, or a null QJsonValue after `ms`.
    QJsonValue evaluate(const QString& expression, int ms = 5'000);
    // A PNG of the page as it is shown.
    QByteArray screenshot();

private:
    // Sends a command (to the page's session when `page`), and waits for its answer while the
    // caller's event loop keeps running.
    QJsonObject call(const QString& method, const QJsonObject& params, bool page, int ms);

    QTemporaryDir profile_;
    pid_t pid_ = -1;
    int toBrowser_ = -1;
    int fromBrowser_ = -1;
    int nextId_ = 1;
    QByteArray in_;
    QString session_;
};
