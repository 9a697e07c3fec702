// The fallback to the X11 screensaver extension when the session bus gives no inhibition, on a
// virtual X server the test starts itself.
//
// A suspension only shows in the server's behaviour over time, but its end shows at once:
// lifting a suspension restarts the screensaver timer (til_or_since jumps back to the full
// timeout), while a lift without a suspension does nothing. So a restart proves the server held
// our suspension, and that a repeated start did not stack a second one (the server counts
// suspensions per client, and only the last lift restarts the timer).

#include "common/ScreenSaverTestServers.h"
#include "platform/ScreenSaverInhibitor.h"

#include <QDBusConnection>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <QtTest>

#include <optional>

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
        if (!x_.isRunning()) {
            QSKIP(qPrintable(x_.error()));
        }
        if (!bus_.isRunning()) {
            QSKIP(qPrintable(bus_.error()));
        }
        QCOMPARE(QGuiApplication::platformName(), u"xcb"_s);
        observer_ = XOpenDisplay(qPrintable(x_.display()));
        QVERIFY(observer_ != nullptr);
        XSetScreenSaver(observer_, SaverTimeoutS, 0, DontPreferBlanking, AllowExposures);
        XSync(observer_, False);
    }
    void cleanupTestCase() {
        if (observer_ != nullptr) {
            XCloseDisplay(observer_);
        }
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
            if (closeWindow) {
                inhibitor.reset();
            } else {
                inhibitor->setInhibited(false);
            }
        }));
        QDBusConnection::disconnectFromBus(bus.name());
    }

private:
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
        if (!QTest::qWaitFor([this] { return sinceRestart() >= MinimumAgeMs; })) {
            return false;
        }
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
    if (bus.isRunning()) {
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
    }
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
