// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/ScreenSaverInhibitor.h"

#include "desktop/X11ScreenSaver.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QObject>
#include <QString>
#include <QTimer>

#include <array>
#include <optional>
#include <utility>

using namespace Qt::StringLiterals;

// Off unless asked for (QT_LOGGING_RULES="vozurezuv.screensaver.debug=true"): the program keeps
// no log, and a desktop without any screensaver service is no fault.
Q_LOGGING_CATEGORY(lcScreenSaver, "vozurezuv.screensaver", QtWarningMsg)

namespace {

const QString ServiceName = u"org.freedesktop.ScreenSaver"_s;
const QString InterfaceName = u"org.freedesktop.ScreenSaver"_s;
// The path of the freedesktop.org interface first; some older services only serve "/ScreenSaver".
const std::array<QString, 2> ObjectPaths = {u"/org/freedesktop/ScreenSaver"_s, u"/ScreenSaver"_s};
// Long enough for a service that is being activated, short enough that a service that never
// answers hands over to the X11 path before the screen blanks.
constexpr int ReplyTimeoutMs = 10'000;

QDBusMessage methodCall(int objectPath, const QString& method) {
    return QDBusMessage::createMethodCall(ServiceName, ObjectPaths.at(objectPath), InterfaceName,
                                          method);
}

QDBusMessage unInhibitCall(int objectPath, uint cookie) {
    QDBusMessage call = methodCall(objectPath, u"UnInhibit"_s);
    call << cookie;
    return call;
}

} // namespace

struct ScreenSaverInhibitor::Private {
    explicit Private(const QDBusConnection& connection)
        : bus(connection),
          serviceWatcher(ServiceName, connection, QDBusServiceWatcher::WatchForOwnerChange) {
        QObject::connect(&serviceWatcher, &QDBusServiceWatcher::serviceOwnerChanged, &context,
                         [this](const QString&, const QString&, const QString& newOwner) {
                             onServiceOwnerChanged(newOwner);
                         });
        xscreensaverTimer.setInterval(ScreenSaverInhibitor::XScreenSaverIntervalMs);
        QObject::connect(&xscreensaverTimer, &QTimer::timeout, &context,
                         [this] { x11.deactivateXScreenSaver(); });
    }
    ~Private();

    void apply();
    void applyOnBus();
    void sendInhibit();
    void sendUnInhibit(uint cookie);
    void onInhibitReply(QDBusPendingCallWatcher* watcher);
    void fallBackToX11();
    void onServiceOwnerChanged(const QString& newOwner);
    void tryBusAgain();
    void updateXScreenSaverTimer();

    QDBusConnection bus;
    bool wanted = false;
    Path path = Path::Undecided;
    int objectPath = 0;
    std::optional<uint> cookie;
    // At most one Inhibit is in flight: wishes that change meanwhile are applied to its answer,
    // so a quick Stop/Start never leaves two inhibitions or a cookie nobody releases.
    QDBusPendingCallWatcher* inhibitCall = nullptr;
    int unInhibitCalls = 0;
    // The service came (back) while an Inhibit was on its way: a refusal of that one does not
    // count, the new service is asked.
    bool serviceCame = false;
    X11ScreenSaver x11;
    // Parent of the watchers: their callbacks die with it, never reaching a destroyed object.
    QObject context;
    QDBusServiceWatcher serviceWatcher;
    QTimer xscreensaverTimer;
};

ScreenSaverInhibitor::Private::~Private() {
    if (inhibitCall != nullptr) {
        // The cookie is still on its way: whoever outlives us releases it when it arrives.
        // Without an application its watcher dies here and the bus connection takes the
        // inhibition along when the process ends.
        if (QCoreApplication* const app = QCoreApplication::instance()) {
            QObject::disconnect(inhibitCall, nullptr, &context, nullptr);
            inhibitCall->setParent(app);
            QObject::connect(
                inhibitCall, &QDBusPendingCallWatcher::finished, inhibitCall,
                [connection = bus, objectPath = objectPath](QDBusPendingCallWatcher* watcher) {
                    const QDBusPendingReply<uint> reply = *watcher;
                    if (reply.isValid())
                        connection.send(unInhibitCall(objectPath, reply.value()));
                    watcher->deleteLater();
                });
        }
    } else if (cookie) {
        // Nobody is left to hear the answer.
        bus.send(unInhibitCall(objectPath, *cookie));
        qCDebug(lcScreenSaver) << "released the inhibition" << *cookie;
    }
}

void ScreenSaverInhibitor::Private::apply() {
    updateXScreenSaverTimer();
    switch (path) {
    case Path::Undecided:
    case Path::SessionBus:
        applyOnBus();
        break;
    case Path::X11:
        x11.setSuspended(wanted);
        break;
    case Path::Unavailable:
        break;
    }
}

void ScreenSaverInhibitor::Private::applyOnBus() {
    if (inhibitCall != nullptr)
        return; // its answer applies the wish of that moment
    if (wanted && !cookie)
        sendInhibit();
    else if (!wanted && cookie)
        sendUnInhibit(*std::exchange(cookie, std::nullopt));
}

void ScreenSaverInhibitor::Private::sendInhibit() {
    if (!bus.isConnected()) {
        qCDebug(lcScreenSaver) << "no session bus:" << bus.lastError().message();
        fallBackToX11();
        return;
    }
    QDBusMessage call = methodCall(objectPath, u"Inhibit"_s);
    call << u"Vozurezuv"_s << u"Runde läuft"_s;
    inhibitCall = new QDBusPendingCallWatcher(bus.asyncCall(call, ReplyTimeoutMs), &context);
    QObject::connect(inhibitCall, &QDBusPendingCallWatcher::finished, &context,
                     [this](QDBusPendingCallWatcher* watcher) { onInhibitReply(watcher); });
}

void ScreenSaverInhibitor::Private::sendUnInhibit(uint released) {
    auto* const watcher = new QDBusPendingCallWatcher(
        bus.asyncCall(unInhibitCall(objectPath, released), ReplyTimeoutMs), &context);
    ++unInhibitCalls;
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &context,
                     [this, released](QDBusPendingCallWatcher* finished) {
                         --unInhibitCalls;
                         if (finished->isError()) {
                             qCDebug(lcScreenSaver) << "releasing" << released
                                                    << "failed:" << finished->error().message();
                         } else {
                             qCDebug(lcScreenSaver) << "released the inhibition" << released;
                         }
                         finished->deleteLater();
                     });
}

void ScreenSaverInhibitor::Private::onInhibitReply(QDBusPendingCallWatcher* watcher) {
    inhibitCall = nullptr;
    watcher->deleteLater();
    const QDBusPendingReply<uint> reply = *watcher;
    if (reply.isError()) {
        if (std::exchange(serviceCame, false)) {
            tryBusAgain();
            return;
        }
        const QDBusError::ErrorType type = reply.error().type();
        const bool wrongPath = type == QDBusError::UnknownObject ||
                               type == QDBusError::UnknownMethod ||
                               type == QDBusError::UnknownInterface;
        if (wrongPath && objectPath + 1 < int(ObjectPaths.size())) {
            ++objectPath;
            qCDebug(lcScreenSaver) << "trying" << ObjectPaths.at(objectPath);
            applyOnBus();
            return;
        }
        qCDebug(lcScreenSaver) << "the session bus gives no inhibition:" << reply.error().name()
                               << reply.error().message();
        fallBackToX11();
        return;
    }
    path = Path::SessionBus;
    serviceCame = false;
    cookie = reply.value();
    qCDebug(lcScreenSaver) << "inhibited with cookie" << *cookie;
    // Held with the session now: whatever the X11 path held meanwhile is given back.
    x11.setSuspended(false);
    updateXScreenSaverTimer();
    applyOnBus();
}

void ScreenSaverInhibitor::Private::onServiceOwnerChanged(const QString& newOwner) {
    if (newOwner.isEmpty()) {
        // The service went, and the inhibition with it. The X11 path keeps the screen awake
        // until it is back.
        qCDebug(lcScreenSaver) << "the screensaver service went away";
        cookie.reset();
        if (path == Path::SessionBus) {
            path = Path::Undecided;
            if (wanted && inhibitCall == nullptr)
                fallBackToX11();
        }
        return;
    }
    // A service came, or came back, or another took its name: any cookie of before is void.
    qCDebug(lcScreenSaver) << "the screensaver service is there";
    cookie.reset();
    if (inhibitCall != nullptr) {
        serviceCame = true;
        return;
    }
    if (wanted)
        tryBusAgain();
}

void ScreenSaverInhibitor::Private::tryBusAgain() {
    path = Path::Undecided;
    objectPath = 0;
    applyOnBus();
}

void ScreenSaverInhibitor::Private::updateXScreenSaverTimer() {
    const bool offTheBus = wanted && (path == Path::X11 || path == Path::Unavailable);
    if (!offTheBus) {
        xscreensaverTimer.stop();
    } else if (!xscreensaverTimer.isActive()) {
        x11.deactivateXScreenSaver();
        xscreensaverTimer.start();
    }
}

void ScreenSaverInhibitor::Private::fallBackToX11() {
    path = x11.open() ? Path::X11 : Path::Unavailable;
    qCDebug(lcScreenSaver) << (path == Path::X11 ? "using the X11 screensaver extension"
                                                 : "no way to keep the screen awake");
    apply();
}

ScreenSaverInhibitor::ScreenSaverInhibitor()
    : ScreenSaverInhibitor(QDBusConnection::sessionBus()) {}

ScreenSaverInhibitor::ScreenSaverInhibitor(const QDBusConnection& bus)
    : d_(std::make_unique<Private>(bus)) {}

ScreenSaverInhibitor::~ScreenSaverInhibitor() = default;

void ScreenSaverInhibitor::setInhibited(bool on) {
    // The clock calls this after every handler that may change counting; only a change costs.
    if (on == inhibited_)
        return;
    inhibited_ = on;
    d_->wanted = on;
    if (on && (d_->path == Path::X11 || d_->path == Path::Unavailable)) {
        // The session's service may have come since the last start: ask it first. The X11 path
        // lets go meanwhile and is taken again if the bus gives nothing.
        d_->x11.setSuspended(false);
        d_->tryBusAgain();
        d_->updateXScreenSaverTimer();
        return;
    }
    d_->apply();
}

ScreenSaverInhibitor::Path ScreenSaverInhibitor::path() const {
    return d_->path;
}

bool ScreenSaverInhibitor::isBusy() const {
    return d_->inhibitCall != nullptr || d_->unInhibitCalls > 0;
}

bool ScreenSaverInhibitor::isKeepingXScreenSaverAway() const {
    return d_->xscreensaverTimer.isActive();
}

bool ScreenSaverInhibitor::deactivateXScreenSaver() {
    return d_->xscreensaverTimer.isActive() && d_->x11.deactivateXScreenSaver();
}
