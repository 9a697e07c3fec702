// SPDX-License-Identifier: GPL-3.0-or-later
// The window keeps the hall's screen awake exactly while it counts: against a private session
// bus with a fake org.freedesktop.ScreenSaver of the test's own.

#include "ClockFixture.h"

#include "common/FakeScreenSaver.h"
#include "common/ScreenSaverTestServers.h"
#include "widgets/CheckBox.h"
#include "widgets/TMultiBaseEdit.h"

#include <QApplication>
#include <QDBusConnection>
#include <QTest>
#include <QToolButton>

namespace {
// The fake service on a connection of its own, for as long as a test needs it.
class ScreenSaverService {
public:
    explicit ScreenSaverService(const QString& address)
        : bus(QDBusConnection::connectToBus(address, QStringLiteral("service-%1").arg(++serial))) {
        if (!fake.serve(bus, QStringLiteral("/org/freedesktop/ScreenSaver")))
            qFatal("cannot serve the fake screensaver");
    }
    ~ScreenSaverService() { QDBusConnection::disconnectFromBus(bus.name()); }

    QDBusConnection bus;
    FakeScreenSaver fake;

private:
    static inline int serial = 0;
};

constexpr auto typeInto = &ClockFixture::typeInto;

// Something the operator does in the panel.
using PanelAction = std::function<void(TfrmClock&)>;
} // namespace
Q_DECLARE_METATYPE(PanelAction)

class TestScreenSaver : public QObject {
    Q_OBJECT
public:
    explicit TestScreenSaver(const PrivateSessionBus& bus) : bus_(bus) {}

private slots:
    void initTestCase() {
        if (!bus_.isRunning())
            QSKIP(qPrintable(bus_.error()));
        ClockFixture::pinTimeZone();
    }
    void heldExactlyWhileCounting();
    void failedStartHoldsItUntilThePanelStopsTheClock_data();
    void failedStartHoldsItUntilThePanelStopsTheClock();
    void closingReleasesIt();
    void busWithoutTheServiceIsNoError();
    void serviceThatComesOrComesBackWhileCountingHoldsIt();

private:
    const PrivateSessionBus& bus_;
};

void TestScreenSaver::heldExactlyWhileCounting() {
    ScreenSaverService service(bus_.address());
    const FakeScreenSaver& fake = service.fake;
    ClockFixture fx;
    TfrmClock& f = fx.create();
    f.show();
    typeInto(f.edPeriodeM, QStringLiteral("7"));
    QCOMPARE(fake.inhibitions().size(), 0);

    QTest::mouseClick(f.sbtStart, Qt::LeftButton);
    QTRY_COMPARE(fake.active().size(), 1);
    QCOMPARE(fake.inhibitions().first().application, QStringLiteral("Vozurezuv"));
    QCOMPARE(fake.inhibitions().first().reason, QStringLiteral("Runde läuft"));
    for (int k = 1; k <= 5; ++k)
        fx.tickAt(k * 1000LL + 2);
    QCoreApplication::processEvents();
    QCOMPARE(fake.inhibitions().size(), 1); // taken once, not renewed per tick

    QTest::mouseClick(f.sbtStart, Qt::LeftButton);
    QTRY_VERIFY(fake.active().isEmpty());
    QTest::mouseClick(f.sbtStart, Qt::LeftButton);
    QTRY_COMPARE(fake.active().size(), 1);
    QCOMPARE(fake.inhibitions().size(), 2);
    QCOMPARE(fake.strayUninhibits(), 0);
}

void TestScreenSaver::failedStartHoldsItUntilThePanelStopsTheClock_data() {
    QTest::addColumn<PanelAction>("action");
    QTest::newRow("a time field changed")
        << PanelAction([](TfrmClock& f) { typeInto(f.edPeriodeM, QStringLiteral("7")); });
    QTest::newRow("Reset") << PanelAction(
        [](TfrmClock& f) { QTest::mouseClick(f.sbtReset, Qt::LeftButton); });
    QTest::newRow("the countdown switch")
        << PanelAction([](TfrmClock& f) { QTest::mouseClick(f.cbCountdown, Qt::LeftButton); });
}

void TestScreenSaver::failedStartHoldsItUntilThePanelStopsTheClock() {
    QFETCH(PanelAction, action);
    ScreenSaverService service(bus_.address());
    const FakeScreenSaver& fake = service.fake;
    ClockFixture fx;
    TfrmClock& f = fx.create();
    f.show();
    f.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&f));
    // "-5" minutes: the cycle cannot be set, yet Start switches counting on and the panel stays.
    typeInto(f.edPeriodeM, QStringLiteral("-"));
    fx.closeBox();
    QTest::keyClicks(f.edPeriodeM, QStringLiteral("5"));
    fx.closeBox();
    QTest::mouseClick(f.sbtStart, Qt::LeftButton);
    fx.closeBox();
    QVERIFY(f.Laeuft);
    QTRY_COMPARE(fake.active().size(), 1); // the clock counts, so the screen stays on

    action(f);
    QVERIFY(!f.Laeuft);
    QTRY_VERIFY(fake.active().isEmpty());
}

void TestScreenSaver::closingReleasesIt() {
    ScreenSaverService service(bus_.address());
    const FakeScreenSaver& fake = service.fake;
    ClockFixture fx;
    TfrmClock& f = fx.create();
    f.show();
    QTest::mouseClick(f.sbtStart, Qt::LeftButton);
    QTRY_COMPARE(fake.active().size(), 1);
    QVERIFY(f.close());
    QTRY_VERIFY(fake.active().isEmpty());
}

void TestScreenSaver::busWithoutTheServiceIsNoError() {
    ClockFixture fx;
    TfrmClock& f = fx.create();
    f.show();
    typeInto(f.edPeriodeM, QStringLiteral("7"));
    QTest::mouseClick(f.sbtStart, Qt::LeftButton);
    for (int k = 1; k <= 3; ++k) {
        QCoreApplication::processEvents();
        fx.tickAt(k * 1000LL + 2);
    }
    QCOMPARE(fx.count(), QStringLiteral("00:00:03"));
    QVERIFY(fx.boxText().isEmpty());
}

// The screensaver service is not there at Start, comes, dies and comes back while the clock
// counts: each time it is there, it holds the clock's inhibition.
void TestScreenSaver::serviceThatComesOrComesBackWhileCountingHoldsIt() {
    ClockFixture fx;
    TfrmClock& f = fx.create();
    f.show();
    typeInto(f.edPeriodeM, QStringLiteral("7"));
    QTest::mouseClick(f.sbtStart, Qt::LeftButton);
    fx.tickAt(1'002);

    static int serial = 0;
    for (int life = 1; life <= 2; ++life) {
        const QDBusConnection bus = QDBusConnection::connectToBus(
            bus_.address(), QStringLiteral("coming-%1").arg(++serial));
        {
            FakeScreenSaver fake;
            // The name is free once the bus has seen the last owner go.
            QVERIFY(QTest::qWaitFor(
                [&] { return fake.serve(bus, QStringLiteral("/org/freedesktop/ScreenSaver")); }));
            QTRY_COMPARE(fake.active().size(), 1);
            fx.tickAt(1'002 + life * 1000LL);
            QCOMPARE(fake.inhibitions().size(), 1);
            if (life == 2) {
                QTest::mouseClick(f.sbtStart, Qt::LeftButton);
                QTRY_VERIFY(fake.active().isEmpty());
                QCOMPARE(fake.strayUninhibits(), 0);
            }
        }
        QDBusConnection::disconnectFromBus(bus.name()); // the service dies
    }
    QVERIFY(fx.boxText().isEmpty());
}

int main(int argc, char** argv) {
    // Before the application, so that nothing reaches the developer's own session bus.
    const PrivateSessionBus bus;
    if (bus.isRunning())
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
    QApplication app(argc, argv);
    TestScreenSaver test(bus);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_screensaver.moc"
