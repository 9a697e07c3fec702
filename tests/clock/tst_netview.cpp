// SPDX-License-Identifier: GPL-3.0-or-later
// The browser view as the main window runs it: off by default with nothing of it alive and the
// window as without it, F9 and the context menu's entry turning it on and off, the address with
// its QR code while on, the window's commands reaching /events at once, [Netzanzeige] read and
// written, and a port that is text, out of range or taken. The clients speak to 127.0.0.1 only.

#include "ClockFixture.h"
#include "clock/NetViewModule.h"
#include "clock/NetViewPanel.h"
#include "lan/EventStreamClient.h"
#include "lan/NetViewService.h"
#include "lan/ViewSnapshot.h"
#include "widgets/TMultiBaseEdit.h"

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QToolButton>

#include <dlfcn.h>

using namespace Qt::StringLiterals;

namespace {

// A port free on every address now.
quint16 freePort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::Any, 0))
        return 0;
    return probe.serverPort();
}

void writeRavelon(const ClockFixture& fx, const QByteArray& bytes) {
    QDir().mkpath(fx.home.path() + u"/.config"_s);
    QFile file(fx.home.path() + u"/.config/ravelon.ini"_s);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray readRavelon(const ClockFixture& fx) {
    QFile file(fx.home.path() + u"/.config/ravelon.ini"_s);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The threads of this process by name.
QStringList threadNames() {
    QStringList names;
    for (const QString& task :
         QDir(u"/proc/self/task"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(u"/proc/self/task/"_s + task + u"/comm"_s);
        if (comm.open(QIODevice::ReadOnly))
            names << QString::fromUtf8(comm.readAll().trimmed());
    }
    return names;
}

} // namespace

class TestNetView : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { ClockFixture::pinTimeZone(); }

    void offByDefaultWithNothingOfItAlive() {
        ClockFixture fx;
        TfrmClock& f = fx.create();
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        QVERIFY(!f.netView());
        QVERIFY(!f.netViewAction->isChecked());
        QVERIFY(!f.netViewPanel->isVisible());
        QVERIFY(!threadNames().contains(u"Netzanzeige"_s));
        const QSize size = f.size();
        const QImage before = f.grab().toImage();

        // On and off again: the window is pixel for pixel as before, and the thread is gone.
        writeRavelon(fx, "[Netzanzeige]\r\nPort=" + QByteArray::number(freePort()) + "\r\n");
        ClockFixture fx2;
        writeRavelon(fx2, "[Netzanzeige]\r\nPort=" + QByteArray::number(freePort()) + "\r\n");
        TfrmClock& g = fx2.create();
        g.show();
        QVERIFY(QTest::qWaitForWindowExposed(&g));
        const QImage fresh = g.grab().toImage();
        QCOMPARE(fresh, before);
        g.netViewAction->trigger();
        QVERIFY(g.netView());
        QVERIFY(g.netViewPanel->isVisible());
        QVERIFY(g.height() > size.height());
        QVERIFY(threadNames().contains(u"Netzanzeige"_s));
        g.netViewAction->trigger();
        QVERIFY(!g.netView());
        QCOMPARE(g.size(), size);
        QCOMPARE(g.grab().toImage(), before);
        QVERIFY(!threadNames().contains(u"Netzanzeige"_s));
    }

    // The view's module beside the program is missing, damaged or not the one the program was
    // built with (a package upgraded while the clock ran): the operator is told why, and no
    // view is made.
    void aModuleThatCannotBeUsedIsSaid_data() {
        QTest::addColumn<QString>("module");     // a module built for the test, or empty
        QTest::addColumn<QByteArray>("content"); // else the file written, empty: none at all
        QTest::addColumn<QString>("why");
        // The loader's own reason follows the path (its words are the C library's).
        QTest::newRow("missing") << QString() << QByteArray() << QString();
        QTest::newRow("not a library") << QString() << QByteArray("[Netzanzeige]\r\n") << QString();
        QTest::newRow("a library without the entry point")
            << QStringLiteral(NO_VIEW_MODULE) << QByteArray()
            << u"ist kein Modul der Netzanzeige."_s;
        QTest::newRow("another version")
            << QStringLiteral(OTHER_VERSION_MODULE) << QByteArray()
            << u"gehört zu einer anderen Version des Programms (" VOZUREZUV_VERSION
               "); bitte das Programm neu starten."_s;
    }
    void aModuleThatCannotBeUsedIsSaid() {
        QFETCH(QString, module);
        QFETCH(QByteArray, content);
        QFETCH(QString, why);
        QTemporaryDir dir;
        QString path = module;
        if (path.isEmpty()) {
            path = dir.filePath(u"vozurezuv-lan.so"_s);
            if (!content.isEmpty()) {
                QFile file(path);
                QVERIFY(file.open(QIODevice::WriteOnly));
                file.write(content);
            }
        }
        auto opened = openNetView(path);
        const QString* failure = std::get_if<QString>(&opened);
        QVERIFY(failure);
        QVERIFY2(failure->startsWith(u"Die Netzanzeige kann nicht geladen werden: "_s) &&
                     failure->contains(path) && failure->contains(why),
                 qPrintable(*failure));
    }

    // The module beside the program serves only the program of its own version.
    void theModuleRefusesAnotherVersion() {
        void* module = dlopen(QFile::encodeName(netViewModulePath()).constData(), RTLD_NOW);
        QVERIFY2(module, dlerror());
        auto* open = reinterpret_cast<NetViewOpen*>(dlsym(module, NetViewOpenSymbol));
        QVERIFY(open);
        QVERIFY(!open("0.0-another"));
        QVERIFY(!open(nullptr));
        const std::unique_ptr<NetViewService> view(open(VOZUREZUV_VERSION));
        QVERIFY(view);
        QCOMPARE(view->port(), quint16(0));
    }

    void f9TurnsItOnAndTheWindowShowsWhereToFindIt() {
        ClockFixture fx;
        const quint16 port = freePort();
        writeRavelon(fx, "[Netzanzeige]\r\nPort=" + QByteArray::number(port) + "\r\n");
        TfrmClock& f = fx.create();
        f.show();
        f.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f));
        QTest::keyClick(&f, Qt::Key_F9);
        QVERIFY(f.netView());
        QCOMPARE(f.netView()->port(), port);
        const QString url = f.netViewPanel->url();
        QVERIFY2(url.startsWith(u"http://"_s) && url.endsWith(u":%1/"_s.arg(port)),
                 qPrintable(url));
        QVERIFY(!qrCodeImage(f.netView()->qrCode()).isNull());
        // The context menu holds the same entry.
        QVERIFY(f.actions().contains(f.netViewAction));
        QCOMPARE(f.contextMenuPolicy(), Qt::ActionsContextMenu);
        QTest::keyClick(&f, Qt::Key_F9);
        QVERIFY(!f.netView());
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(!probe.waitForConnected(2'000)); // no socket of it listens any more
    }

    void commandsReachTheStreamAtOnce() {
        ClockFixture fx;
        writeRavelon(fx,
                     "[Netzanzeige]\r\nOffen=1\r\nPort=" + QByteArray::number(freePort()) + "\r\n");
        TfrmClock& f = fx.create();
        QVERIFY(f.netView());
        f.edPeriodeM->SetValue(7);
        f.edWarnungM->SetValue(5);
        f.edPauseS->SetValue(30);
        EventStreamClient events(f.netView()->port());
        QJsonObject e = events.next();
        QCOMPARE(e.value(u"phase").toString(), u"stopped"_s);
        QCOMPARE(e.value(u"running").toBool(), false);

        fx.tickAt(400);
        f.sbtStartClick();
        // Starten: no tick in between.
        e = events.next(2'000);
        QCOMPARE(e.value(u"running").toBool(), true);
        QCOMPARE(e.value(u"phase").toString(), u"round"_s);
        const qint64 start = e.value(u"roundStart").toInteger();
        QCOMPARE(start, ClockFixture::base() + 400);
        QCOMPARE(e.value(u"roundEnd").toInteger(), start + 420'000);
        QCOMPARE(e.value(u"warning").toInteger(), start + 300'000);
        QCOMPARE(e.value(u"nextStart").toInteger(), start + 450'000);
        QCOMPARE(e.value(u"rounds").toInt(), 0);

        // Seconds of counting are no change; the pre-warning and the period end are.
        fx.tickAt(1'001);
        fx.tickAt(2'001);
        fx.tickAt(300'001);
        e = events.next(2'000);
        QCOMPARE(e.value(u"alert").toBool(), true);
        QCOMPARE(e.value(u"count").toString(), fx.count()); // as the window shows it
        fx.tickAt(420'001);
        e = events.next(2'000);
        QCOMPARE(e.value(u"phase").toString(), u"change"_s);
        fx.tickAt(451'001);
        e = events.next(2'000);
        QCOMPARE(e.value(u"phase").toString(), u"round"_s);
        QCOMPARE(e.value(u"roundStart").toInteger(), ClockFixture::base() + 451'000);
        QCOMPARE(e.value(u"alert").toBool(), false);

        f.sbtStartClick();
        e = events.next(2'000);
        QCOMPARE(e.value(u"running").toBool(), false);
        QCOMPARE(e.value(u"phase").toString(), u"stopped"_s);
        // Zurückstellen sets the cycle, then the count: the last event has both.
        f.sbtResetClick();
        for (int i = 0; i < 3 && e.value(u"count").toString() != u"00:00:00"_s; ++i)
            e = events.next(2'000);
        QCOMPARE(e.value(u"count").toString(), u"00:00:00"_s);
        QCOMPARE(e.value(u"roundStart").toInteger(), ClockFixture::base() + 451'001);
    }

    // With a plan the stream tells the round of the rounds, the break with its label and the
    // end, with the model's moments: three rounds of 6 s, a change pause of 2 s, a break of 4 s
    // after round 2.
    void aSessionReachesTheStreamWithItsRounds() {
        ClockFixture fx;
        writeRavelon(fx,
                     "[Netzanzeige]\r\nOffen=1\r\nPort=" + QByteArray::number(freePort()) + "\r\n");
        TfrmClock& f = fx.create();
        QVERIFY(f.netView());
        f.edPeriodeM->SetValue(0);
        f.edPeriodeS->SetValue(6);
        f.edPauseM->SetValue(0);
        f.edPauseS->SetValue(2);
        TurnierplanTyp plan;
        plan.Runden = 3;
        plan.PauseNachRunde = 2;
        plan.PauseSek = 4;
        plan.PauseText = u"Teepause"_s;
        f.applyTurnierplan(plan);
        EventStreamClient events(f.netView()->port());
        QJsonObject e = events.next();
        QCOMPARE(e.value(u"rounds").toInt(), 3);

        fx.tickAt(0);
        f.sbtStartClick();
        for (int i = 0; i < 5 && e.value(u"phase").toString() != u"round"_s; ++i)
            e = events.next(2'000);
        QCOMPARE(e.value(u"phase").toString(), u"round"_s);
        QCOMPARE(e.value(u"round").toInt(), 1);
        QCOMPARE(e.value(u"roundEnd").toInteger(), ClockFixture::base() + 6'000);
        QCOMPARE(e.value(u"nextStart").toInteger(), ClockFixture::base() + 8'000);
        // The session as the window runs it, second by second; each phase on the stream.
        const struct {
            qint64 at;
            const char* phase;
            int round;
        } steps[] = {{6'001, "change", 1},
                     {8'001, "round", 2},
                     {14'001, "break", 2},
                     {18'001, "round", 3},
                     {24'001, "ended", 3}};
        qint64 t = 1'001;
        for (const auto& step : steps) {
            for (; t <= step.at; t += 1'000)
                fx.tickAt(t);
            for (int i = 0; i < 5 && e.value(u"phase").toString() != QLatin1StringView(step.phase);
                 ++i)
                e = events.next(2'000);
            QCOMPARE(e.value(u"phase").toString(), QLatin1StringView(step.phase));
            QCOMPARE(e.value(u"round").toInt(), step.round);
            if (QByteArrayView(step.phase) == "break")
                QCOMPARE(e.value(u"text").toString(), u"Teepause"_s);
        }
    }

    void beendenKeepsTheSettings() {
        ClockFixture fx;
        const quint16 port = freePort();
        writeRavelon(fx, "[ravelon]\r\nLeft=10\r\n[Netzanzeige]\r\nPort=" +
                             QByteArray::number(port) + "\r\n");
        TfrmClock& f = fx.create();
        f.netViewAction->trigger();
        QVERIFY(f.netView());
        f.sbtSchliessen->click();
        const QByteArray bytes = readRavelon(fx);
        QVERIFY2(
            bytes.contains("[Netzanzeige]\r\nPort=" + QByteArray::number(port) + "\r\nOffen=1\r\n"),
            bytes.constData());

        // Never turned on, in a file without the section: nothing of it is written.
        ClockFixture plain;
        TfrmClock& g = plain.create();
        g.sbtSchliessen->click();
        QVERIFY(!readRavelon(plain).contains("Netzanzeige"));
    }

    void aPortThatDoesNotReadGivesOneMessageAndTheDefault_data() {
        QTest::addColumn<QByteArray>("port");
        QTest::newRow("text") << QByteArray("achtzig");
        QTest::newRow("99999") << QByteArray("99999");
        QTest::newRow("0") << QByteArray("0");
        QTest::newRow("negative") << QByteArray("-80");
        QTest::newRow("empty") << QByteArray("");
    }
    void aPortThatDoesNotReadGivesOneMessageAndTheDefault() {
        QFETCH(QByteArray, port);
        ClockFixture fx;
        writeRavelon(fx, "[Netzanzeige]\r\nOffen=0\r\nPort=" + port + "\r\n");
        TfrmClock& f = fx.create();
        QSignalSpy shown(f.errorDisplay, &ErrorDisplay::shown);
        f.show();
        QVERIFY(QTest::qWaitFor([&] { return shown.size() >= 1; }, 2'000));
        QTest::qWait(50);
        QCOMPARE(shown.size(), 1);
        const QString text = shown.first().first().toString();
        QVERIFY2(text.contains(u"Port '"_s + QString::fromLatin1(port) + u"'"_s), qPrintable(text));
        QVERIFY2(text.contains(u"8080"_s), qPrintable(text));
        QVERIFY(!f.netView());
        // The clock goes on; the operator's text stays in the file to be mended.
        fx.closeBox();
        fx.tickAt(1'001);
        QCOMPARE(fx.timeOfDay(), u"10:00:01"_s);
        f.sbtSchliessen->click();
        QVERIFY(readRavelon(fx).contains("Port=" + port + "\r\n"));
    }

    void aTakenPortGivesOneMessageNamingItAndTheClockGoesOn() {
        QTcpServer holder;
        QVERIFY(holder.listen(QHostAddress::Any, 0));
        const quint16 port = holder.serverPort();
        ClockFixture fx;
        writeRavelon(fx, "[Netzanzeige]\r\nOffen=1\r\nPort=" + QByteArray::number(port) + "\r\n");
        TfrmClock& f = fx.create();
        QSignalSpy shown(f.errorDisplay, &ErrorDisplay::shown);
        f.show();
        QVERIFY(QTest::qWaitFor([&] { return shown.size() >= 1; }, 2'000));
        QCOMPARE(shown.size(), 1);
        const QString text = shown.first().first().toString();
        QVERIFY2(text.contains(QString::number(port)) && text.contains(u"belegt"_s),
                 qPrintable(text));
        QVERIFY(!f.netView());
        QVERIFY(!threadNames().contains(u"Netzanzeige"_s));
        fx.closeBox();
        fx.tickAt(2'001);
        QCOMPARE(fx.timeOfDay(), u"10:00:02"_s);
        // F9 again while it is still taken: one message again, the view stays off.
        f.netViewAction->trigger();
        QCOMPARE(shown.size(), 2);
        QVERIFY(!f.netView());
        fx.closeBox();
        // Wanted at the start, still wanted: "Offen" stays 1 only while the operator did not
        // turn it off; the failed F9 leaves it off.
        f.sbtSchliessen->click();
        QVERIFY(readRavelon(fx).contains("Offen=0"));
    }
};

QTEST_MAIN(TestNetView)
#include "tst_netview.moc"
