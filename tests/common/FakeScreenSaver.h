// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A stand-in for the desktop's org.freedesktop.ScreenSaver service that records every Inhibit
// and UnInhibit it receives, and can hold its answers back or refuse, as a slow or broken
// service would.

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

class FakeScreenSaver : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

public:
    enum class Answer { Reply, Hold, Fail };
    struct Inhibition {
        QString application;
        QString reason;
        uint cookie;
    };

    explicit FakeScreenSaver(Answer answer = Answer::Reply) : answer_(answer) {}

    // Takes the service name and serves the interface at `path` on `bus`.
    bool serve(QDBusConnection bus, const QString& path);

    // Answers the Inhibit calls held back so far, in the order they came.
    void answerHeld();
    qsizetype heldCount() const { return held_.size(); }

    // Every Inhibit received, in order.
    const QList<Inhibition>& inhibitions() const { return inhibitions_; }
    // Every UnInhibit received, in order.
    const QList<uint>& uninhibited() const { return uninhibited_; }
    // Cookies handed out and not released yet.
    const QSet<uint>& active() const { return active_; }
    // UnInhibit calls for a cookie never handed out or released before.
    int strayUninhibits() const { return strayUninhibits_; }

public slots:
    uint Inhibit(const QString& application, const QString& reason);
    void UnInhibit(uint cookie);

private:
    struct Held {
        QDBusMessage call;
        QDBusConnection bus;
        uint cookie;
    };

    Answer answer_;
    uint nextCookie_ = 4711;
    QList<Held> held_;
    QList<Inhibition> inhibitions_;
    QList<uint> uninhibited_;
    QSet<uint> active_;
    int strayUninhibits_ = 0;
};
