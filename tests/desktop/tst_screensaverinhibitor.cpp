// SPDX-License-Identifier: GPL-3.0-or-later
// The inhibition held with the desktop session over D-Bus, against a private bus and a fake
// org.freedesktop.ScreenSaver, on the offscreen platform (so no X11 path to fall back to).

#include "common/FakeScreenSaver.h"
#include "common/ScreenSaverTestServers.h"
#include "desktop/ScreenSaverInhibitor.h"

#include <QDBusConnection>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QTimer>
#include <QtTest>

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;
using Answer = FakeScreenSaver::Answer;
using Path = ScreenSaverInhibitor::Path;

Q_DECLARE_METATYPE(FakeScreenSaver::Answer)

namespace {

const QString ObjectPath = u"/org/freedesktop/ScreenSaver"_s;

// One desktop session on the private bus: the connection the inhibitor talks through and,
// unless left out, the fake service on a connection of its own.
class Desktop {
public:
    enum class Service { Served, Missing };

    Desktop(const QString& address, Answer answer, Service service = Service::Served,
            const QString& objectPath = ObjectPath)
        : client(connect(address, u"client"_s)), serviceBus(connect(address, u"service"_s)),
          fake(answer) {
        if (service == Service::Served && !fake.serve(serviceBus, objectPath)) {
            qFatal("cannot serve the fake screensaver: %s",
                   qPrintable(serviceBus.lastError().message()));
        }
    }
    ~Desktop() {
        QDBusConnection::disconnectFromBus(client.name());
        QDBusConnection::disconnectFromBus(serviceBus.name());
    }
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    QDBusConnection client;
    QDBusConnection serviceBus;
    FakeScreenSaver fake;

private:
    static QDBusConnection connect(const QString& address, const QString& role) {
        static int serial = 0;
        return QDBusConnection::connectToBus(address, u"%1-%2"_s.arg(role).arg(++serial));
    }
};

} // namespace

Q_DECLARE_METATYPE(Desktop::Service)

class TestScreenSaverInhibitor : public QObject {
    Q_OBJECT

public:
    explicit TestScreenSaverInhibitor(const PrivateSessionBus& bus) : bus_(bus) {}

private slots:
    void initTestCase() {
        if (!bus_.isRunning())
            QSKIP(qPrintable(bus_.error()));
    }
    void init() {
        // The inhibitor is an aid: whatever the bus does, it has nothing to complain about.
        QTest::failOnWarning(QRegularExpression(u".*"_s));
    }

    // Steps: T = counting starts, F = counting stops, A = the service answers what it held
    // back (once it got something), S = every request answered, D = the window closes.
    void inhibitions_data() {
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<QString>("steps");
        QTest::addColumn<int>("inhibits");
        QTest::addColumn<int>("uninhibits");
        QTest::addColumn<int>("held");

        QTest::newRow("start") << Answer::Reply << u"TS"_s << 1 << 0 << 1;
        QTest::newRow("start twice") << Answer::Reply << u"TSTS"_s << 1 << 0 << 1;
        QTest::newRow("start twice at once") << Answer::Reply << u"TTS"_s << 1 << 0 << 1;
        QTest::newRow("stop") << Answer::Reply << u"TSFS"_s << 1 << 1 << 0;
        QTest::newRow("start again") << Answer::Reply << u"TSFSTS"_s << 2 << 1 << 1;
        QTest::newRow("stop when not counting") << Answer::Reply << u"FS"_s << 0 << 0 << 0;
        QTest::newRow("stop before the cookie came") << Answer::Hold << u"TFAS"_s << 1 << 1 << 0;
        QTest::newRow("restart before the cookie came")
            << Answer::Hold << u"TFTAS"_s << 1 << 0 << 1;
        QTest::newRow("stop, start, stop before the cookie came")
            << Answer::Hold << u"TFTFAS"_s << 1 << 1 << 0;
        QTest::newRow("start after a late stop") << Answer::Hold << u"TFASTAS"_s << 2 << 1 << 1;
        QTest::newRow("closed while counting") << Answer::Reply << u"TSD"_s << 1 << 1 << 0;
        QTest::newRow("closed before the cookie came") << Answer::Hold << u"TDA"_s << 1 << 1 << 0;
    }
    void inhibitions() {
        QFETCH(Answer, answer);
        QFETCH(QString, steps);
        QFETCH(int, inhibits);
        QFETCH(int, uninhibits);
        QFETCH(int, held);

        Desktop desktop(bus_.address(), answer);
        const FakeScreenSaver& fake = desktop.fake;
        std::optional<ScreenSaverInhibitor> inhibitor(std::in_place, desktop.client);
        qsizetype answered = 0;
        for (const QChar step : steps) {
            switch (step.unicode()) {
            case u'T':
                inhibitor->setInhibited(true);
                QVERIFY(inhibitor->isInhibited());
                break;
            case u'F':
                inhibitor->setInhibited(false);
                QVERIFY(!inhibitor->isInhibited());
                break;
            case u'A':
                QTRY_VERIFY(fake.inhibitions().size() > answered);
                answered = fake.inhibitions().size();
                desktop.fake.answerHeld();
                break;
            case u'S':
                QTRY_VERIFY(!inhibitor->isBusy());
                break;
            case u'D':
                inhibitor.reset();
                break;
            }
        }

        QTRY_COMPARE(fake.uninhibited().size(), uninhibits);
        QTRY_COMPARE(fake.active().size(), held);
        QCOMPARE(fake.inhibitions().size(), inhibits);
        QCOMPARE(fake.strayUninhibits(), 0);
        for (const FakeScreenSaver::Inhibition& inhibition : fake.inhibitions()) {
            QCOMPARE(inhibition.application, u"Vozurezuv"_s);
            QCOMPARE(inhibition.reason, u"Runde läuft"_s);
        }
        if (inhibitor && inhibits > 0)
            QCOMPARE(inhibitor->path(), Path::SessionBus);

        // Whatever was held goes when the window closes.
        inhibitor.reset();
        QTRY_VERIFY(fake.active().isEmpty());
        QCOMPARE(fake.strayUninhibits(), 0);
    }

    void olderObjectPath() {
        Desktop desktop(bus_.address(), Answer::Reply, Desktop::Service::Served, u"/ScreenSaver"_s);
        ScreenSaverInhibitor inhibitor(desktop.client);
        inhibitor.setInhibited(true);
        QTRY_COMPARE(desktop.fake.active().size(), 1);
        // The service holds the cookie before its answer reaches the inhibitor.
        QTRY_COMPARE(inhibitor.path(), Path::SessionBus);
        inhibitor.setInhibited(false);
        QTRY_VERIFY(desktop.fake.active().isEmpty());
        QCOMPARE(desktop.fake.strayUninhibits(), 0);
    }

    void withoutServiceNothingHappens_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<Desktop::Service>("service");
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<QString>("objectPath");

        const QString onBus = bus_.address();
        QTest::newRow("no session bus") << u"unix:path=/nonexistent/vozurezuv-bus"_s
                                        << Desktop::Service::Missing << Answer::Reply << ObjectPath;
        QTest::newRow("bus without the service")
            << onBus << Desktop::Service::Missing << Answer::Reply << ObjectPath;
        QTest::newRow("service refuses")
            << onBus << Desktop::Service::Served << Answer::Fail << ObjectPath;
        QTest::newRow("service at neither path")
            << onBus << Desktop::Service::Served << Answer::Reply << u"/elsewhere"_s;
    }
    void withoutServiceNothingHappens() {
        QFETCH(QString, address);
        QFETCH(Desktop::Service, service);
        QFETCH(Answer, answer);
        QFETCH(QString, objectPath);

        Desktop desktop(address, answer, service, objectPath);
        ScreenSaverInhibitor inhibitor(desktop.client);
        inhibitor.setInhibited(true);
        QTRY_COMPARE(inhibitor.path(), Path::Unavailable);
        QVERIFY(inhibitor.isInhibited());
        QVERIFY(!inhibitor.isBusy());
        inhibitor.setInhibited(false);
        QVERIFY(!inhibitor.isInhibited());
        // Each start asks the session bus again.
        inhibitor.setInhibited(true);
        QVERIFY(inhibitor.isInhibited());
        QTRY_VERIFY(!inhibitor.isBusy());
        QCOMPARE(inhibitor.path(), Path::Unavailable);
        QVERIFY(desktop.fake.active().isEmpty());
        QVERIFY2(QGuiApplication::topLevelWindows().isEmpty(), "no message box");
    }

    // The service is not there at the start, or goes and comes back while the clock counts:
    // whenever it is there while the clock counts, it holds one inhibition of the clock's.
    // Steps: T = counting starts, F = counting stops, U = a service comes up, K = it goes away
    // (its connection closes, as when it crashes), S = every request answered.
    void serviceThatComesLaterIsUsed_data() {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<int>("inhibits"); // by the service that is up at the end
        QTest::addColumn<int>("held");     // by it, at the end

        QTest::newRow("appears after the start") << u"TSUS"_s << 1 << 1;
        QTest::newRow("dies and comes back while counting") << u"UTSKSUS"_s << 1 << 1;
        QTest::newRow("dies twice") << u"UTSKSUSKSUS"_s << 1 << 1;
        QTest::newRow("comes back after the stop") << u"UTSKSFSUS"_s << 0 << 0;
        QTest::newRow("appears while stopped, used at the next start") << u"TSFSUSTS"_s << 1 << 1;
    }
    void serviceThatComesLaterIsUsed() {
        QFETCH(QString, steps);
        QFETCH(int, inhibits);
        QFETCH(int, held);

        Desktop desktop(bus_.address(), Answer::Reply, Desktop::Service::Missing);
        std::optional<ScreenSaverInhibitor> inhibitor(std::in_place, desktop.client);
        static int serial = 0;
        // A service on a connection of its own; it goes away as a crashed one does, with its
        // connection.
        struct Service {
            explicit Service(const QString& address)
                : bus(QDBusConnection::connectToBus(address, u"later-%1"_s.arg(++serial))) {}
            ~Service() { QDBusConnection::disconnectFromBus(bus.name()); }
            Service(const Service&) = delete;
            Service& operator=(const Service&) = delete;
            QDBusConnection bus;
            FakeScreenSaver fake;
        };
        std::unique_ptr<Service> service;
        for (const QChar step : steps) {
            switch (step.unicode()) {
            case u'T':
                inhibitor->setInhibited(true);
                break;
            case u'F':
                inhibitor->setInhibited(false);
                break;
            case u'U':
                service.reset();
                service = std::make_unique<Service>(bus_.address());
                // The name is free once the bus has seen the last owner go.
                QVERIFY(QTest::qWaitFor(
                    [&service] { return service->fake.serve(service->bus, ObjectPath); }));
                break;
            case u'K':
                service.reset();
                break;
            case u'S':
                QTRY_VERIFY(!inhibitor->isBusy());
                break;
            }
        }
        QVERIFY(service);
        QTRY_COMPARE(service->fake.active().size(), held);
        QCOMPARE(service->fake.inhibitions().size(), inhibits);
        if (held > 0)
            QTRY_COMPARE(inhibitor->path(), Path::SessionBus);
        inhibitor.reset();
        QTRY_VERIFY(service->fake.active().isEmpty());
        QCOMPARE(service->fake.strayUninhibits(), 0);
        service.reset();
        QVERIFY2(QGuiApplication::topLevelWindows().isEmpty(), "no message box");
    }

    // Counting goes on while the service sits on the request.
    void silentServiceDoesNotBlock() {
        Desktop desktop(bus_.address(), Answer::Hold);
        std::optional<ScreenSaverInhibitor> inhibitor(std::in_place, desktop.client);
        inhibitor->setInhibited(true);
        bool ticked = false;
        QTimer::singleShot(0, [&ticked] { ticked = true; });
        QTRY_VERIFY(ticked);
        QTRY_COMPARE(desktop.fake.heldCount(), 1);
        QVERIFY(inhibitor->isBusy());
        inhibitor->setInhibited(false);
        inhibitor->setInhibited(true);
        QVERIFY(inhibitor->isInhibited());
        inhibitor.reset();
        QCOMPARE(desktop.fake.inhibitions().size(), 1);
    }

private:
    const PrivateSessionBus& bus_;
};

int main(int argc, char** argv) {
    // Before the application, so that nothing of Qt reaches the developer's own session bus.
    const PrivateSessionBus bus;
    if (bus.isRunning())
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
    QGuiApplication app(argc, argv);
    TestScreenSaverInhibitor test(bus);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_screensaverinhibitor.moc"
