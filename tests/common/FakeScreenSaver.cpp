// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/FakeScreenSaver.h"

#include <QDBusError>

#include <utility>

using namespace Qt::StringLiterals;

bool FakeScreenSaver::serve(QDBusConnection bus, const QString& path) {
    return bus.registerService(u"org.freedesktop.ScreenSaver"_s) &&
           bus.registerObject(path, this, QDBusConnection::ExportAllSlots);
}

uint FakeScreenSaver::Inhibit(const QString& application, const QString& reason) {
    const uint cookie = nextCookie_++;
    inhibitions_.append({application, reason, cookie});
    switch (answer_) {
    case Answer::Reply:
        active_.insert(cookie);
        return cookie;
    case Answer::Hold:
        setDelayedReply(true);
        held_.append({message(), connection(), cookie});
        return 0;
    case Answer::Fail:
        sendErrorReply(QDBusError::NotSupported, u"inhibition refused"_s);
        return 0;
    }
    return 0;
}

void FakeScreenSaver::UnInhibit(uint cookie) {
    uninhibited_.append(cookie);
    if (!active_.remove(cookie))
        ++strayUninhibits_;
}

void FakeScreenSaver::answerHeld() {
    for (const Held& held : std::exchange(held_, {})) {
        active_.insert(held.cookie);
        held.bus.send(held.call.createReply(held.cookie));
    }
}
