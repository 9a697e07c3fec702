// SPDX-License-Identifier: GPL-3.0-or-later
// The fallback to the X11 screensaver extension when the session bus gives no inhibition, on a
// virtual X server the test starts itself.
//
// A suspension only shows in the server's behaviour over time, but its end shows at once:
// lifting a suspension restarts the screensaver timer (til_or_since jumps back to the full
// timeout), while a lift without a suspension does nothing. So a restart proves the server held
// our suspension, and that a repeated start did not stack a second one (the server counts
// suspensions per client, and only the last lift restarts the timer).

#include "common/ScreenSaverTestServers.h"
#include "desktop/ScreenSaverInhibitor.h"

#include <QDBusConnection>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <QtTest>

#include <optional>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

using namespace Qt::StringLiterals;
using Path = ScreenSaverInhibitor::Path;

namespace {
constexpr int SaverTimeoutS = 600;
constexpr unsigned long SaverTimeoutMs = SaverTimeoutS * 1000UL;
constexpr unsigned long MinimumAgeMs = 100;
} // namespace

class TestScreenSaverInhibitorX11 : public QObject {
    Q_OBJECT

public:
    TestScreenSaverInhibitorX11(const PrivateSessionBus& bus, const VirtualXServer& x)
        : bus_(bus), x_(x) {}

private slots:
    void initTestCase() {
        if (!x_.isRunning())
            QSKIP(qPrintable(x_.error()));
        if (!bus_.isRunning())
            QSKIP(qPrintable(bus_.error()));
        QCOMPARE(QGuiApplication::platformName(), u"xcb"_s);
        observer_ = XOpenDisplay(qPrintable(x_.display()));
        QVERIFY(observer_ != nullptr);
        XSetScreenSaver(observer_, SaverTimeoutS, 0, DontPreferBlanking, AllowExposures);
        XSync(observer_, False);
    }
    void cleanupTestCase() {
        if (observer_ != nullptr)
            XCloseDisplay(observer_);
    }

    void suspendsTheScreenSaver_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("closeWindow");

        QTest::newRow("no session bus, stopped")
            << u"unix:path=/nonexistent/vozurezuv-bus"_s << false;
        QTest::newRow("no session bus, window closed")
            << u"unix:path=/nonexistent/vozurezuv-bus"_s << true;
        QTest::newRow("bus without the service, stopped") << bus_.address() << false;
        QTest::newRow("bus without the service, window closed") << bus_.address() << true;
    }
    void suspendsTheScreenSaver() {
        QFETCH(QString, address);
        QFETCH(bool, closeWindow);

        static int serial = 0;
        const QDBusConnection bus =
            QDBusConnection::connectToBus(address, u"x11-client-%1"_s.arg(++serial));
        std::optional<ScreenSaverInhibitor> inhibitor(std::in_place, bus);

        inhibitor->setInhibited(true);
        inhibitor->setInhibited(true);
        QTRY_COMPARE(inhibitor->path(), Path::X11);
        QVERIFY(liftsSuspension([&] { inhibitor->setInhibited(false); }));

        inhibitor->setInhibited(true);
        QVERIFY(liftsSuspension([&] {
            if (closeWindow)
                inhibitor.reset();
            else
                inhibitor->setInhibited(false);
        }));
        QDBusConnection::disconnectFromBus(bus.name());
    }

    // An xscreensaver that starts while the clock counts is found at the next repetition.
    void findsAnXScreenSaverStartedLater() {
        const QDBusConnection bus = QDBusConnection::connectToBus(
            u"unix:path=/nonexistent/vozurezuv-bus"_s, u"xscreensaver-later"_s);
        {
            ScreenSaverInhibitor inhibitor(bus);
            inhibitor.setInhibited(true);
            QTRY_COMPARE(inhibitor.path(), Path::X11);
            QVERIFY(!inhibitor.deactivateXScreenSaver()); // none yet
            const Window saver = startXScreenSaver();
            QVERIFY(inhibitor.deactivateXScreenSaver());
            QCOMPARE(deactivations(saver), 1);
            XDestroyWindow(observer_, saver);
            XSync(observer_, False);
        }
        QDBusConnection::disconnectFromBus(u"xscreensaver-later"_s);
    }

    // xscreensaver without its session-bus helper: its own deactivate request reaches its
    // window at the start and at each repetition while counting, never when stopped.
    void deactivatesXScreenSaverWhileCounting() {
        const Window saver = startXScreenSaver();
        const QDBusConnection bus = QDBusConnection::connectToBus(
            u"unix:path=/nonexistent/vozurezuv-bus"_s, u"xscreensaver-client"_s);
        {
            ScreenSaverInhibitor inhibitor(bus);
            QVERIFY(!inhibitor.deactivateXScreenSaver());
            QCOMPARE(deactivations(saver), 0);

            inhibitor.setInhibited(true);
            QTRY_COMPARE(inhibitor.path(), Path::X11);
            QVERIFY(inhibitor.isKeepingXScreenSaverAway());
            QCOMPARE(deactivations(saver), 1);
            for (int k = 2; k <= 4; ++k) {
                QVERIFY(inhibitor.deactivateXScreenSaver());
                QCOMPARE(deactivations(saver), 1);
            }

            inhibitor.setInhibited(false);
            QVERIFY(!inhibitor.isKeepingXScreenSaverAway());
            QVERIFY(!inhibitor.deactivateXScreenSaver());
            QCOMPARE(deactivations(saver), 0);
            // The next start tries the bus, finds nothing, and asks xscreensaver again.
            inhibitor.setInhibited(true);
            QTRY_VERIFY(inhibitor.isKeepingXScreenSaverAway());
            QCOMPARE(deactivations(saver), 1);
        }
        QCOMPARE(deactivations(saver), 0);
        XDestroyWindow(observer_, saver);
        XSync(observer_, False);
        QDBusConnection::disconnectFromBus(bus.name());
    }

private:
    // The deactivate requests that reached `window` since the last look. Sent with an empty
    // event mask, they go to the client that made the window: this test's own connection.
    // A window as xscreensaver marks its own, made by the observer, to which the requests go.
    Window startXScreenSaver() {
        const Window saver =
            XCreateSimpleWindow(observer_, DefaultRootWindow(observer_), 0, 0, 1, 1, 0, 0, 0);
        const QByteArray version = "6.06 +Sep-2022";
        XChangeProperty(observer_, saver, XInternAtom(observer_, "_SCREENSAVER_VERSION", False),
                        XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(version.constData()),
                        static_cast<int>(version.size()));
        XSync(observer_, False);
        return saver;
    }

    int deactivations(Window window) {
        syncProgram();
        XSync(observer_, False);
        const Atom screensaver = XInternAtom(observer_, "SCREENSAVER", False);
        const Atom deactivate = XInternAtom(observer_, "DEACTIVATE", False);
        int count = 0;
        XEvent event;
        while (XCheckTypedWindowEvent(observer_, window, ClientMessage, &event)) {
            if (event.xclient.message_type == screensaver && event.xclient.format == 32 &&
                static_cast<Atom>(event.xclient.data.l[0]) == deactivate)
                ++count;
        }
        return count;
    }

    // Milliseconds since the screensaver timer last restarted (input, or a lifted suspension).
    unsigned long sinceRestart() const {
        XScreenSaverInfo* const info = XScreenSaverAllocInfo();
        XScreenSaverQueryInfo(observer_, DefaultRootWindow(observer_), info);
        const unsigned long until = info->til_or_since;
        XFree(info);
        return SaverTimeoutMs - until;
    }
    // Makes sure the server has handled everything the program sent on Qt's connection.
    static void syncProgram() {
        auto* const x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        XSync(x11->display(), False);
    }
    template <typename Release> bool liftsSuspension(Release release) {
        syncProgram();
        // The X server's clock cannot be set: let the timer age past anything the release
        // itself may take on a busy machine, so that a restart cannot hide in the noise.
        if (!QTest::qWaitFor([this] { return sinceRestart() >= MinimumAgeMs; }))
            return false;
        const unsigned long before = sinceRestart();
        release();
        syncProgram();
        return sinceRestart() < before;
    }

    const PrivateSessionBus& bus_;
    const VirtualXServer& x_;
    Display* observer_ = nullptr;
};

int main(int argc, char** argv) {
    // Before the application, so that nothing of Qt reaches the developer's own desktop.
    const PrivateSessionBus bus;
    const VirtualXServer x;
    if (bus.isRunning())
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
    if (x.isRunning()) {
        qputenv("DISPLAY", x.display().toUtf8());
        qputenv("QT_QPA_PLATFORM", "xcb");
    } else {
        qputenv("QT_QPA_PLATFORM", "offscreen"); // only to start; initTestCase skips
    }
    QGuiApplication app(argc, argv);
    TestScreenSaverInhibitorX11 test(bus, x);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_screensaverinhibitor_x11.moc"
