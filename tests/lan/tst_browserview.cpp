// SPDX-License-Identifier: GPL-3.0-or-later
// The page in a real browser: Debian's chromium, headless, against the clock's window counting
// on the real time. For 68 s across period ends, up and down, the page shows what the window shows
// at every second sampled mid-second, its count's colour included; its digits turn within 50 ms of
// the server's second (p95, measured in the page); the server stopped for 10 s and started again:
// the page kept counting, marked the lost connection, and caught up. A server whose clock stands
// seconds away from the browser's is followed by its own clock.
//
// The browser talks to 127.0.0.1 only. This test runs in real time: that is what it is about.

#include "Chromium.h"
#include "clock/ClockFixture.h"
#include "clock/TfrmClock.h"
#include "lan/NetView.h"
#include "widgets/CheckBox.h"
#include "widgets/TMultiBaseEdit.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

qint64 realNow() {
    return QDateTime::currentMSecsSinceEpoch();
}

// Runs the event loop until the real clock reaches `instant`.
void runUntil(qint64 instant) {
    while (realNow() < instant)
        QTest::qWait(static_cast<int>(std::clamp<qint64>(instant - realNow(), 1, 20)));
}

quint16 freePort() {
    QTcpServer probe;
    return probe.listen(QHostAddress::Any, 0) ? probe.serverPort() : 0;
}

const QString Probe = uR"((function(){var c=document.getElementById('count');
return JSON.stringify({time:document.getElementById('time').textContent,count:c.textContent,
color:c.style.color,mark:document.getElementById('offline').style.visibility,
round:document.getElementById('round').textContent,offset:window.vzOffset,rtt:window.vzRtt});})())"_s;

struct Seen {
    QString time, count, mark;
    bool red = false;
    double offset = 0, rtt = 0;
};

Seen look(Chromium& browser) {
    const QJsonObject o =
        QJsonDocument::fromJson(browser.evaluate(Probe, 2'000).toString().toUtf8()).object();
    Seen s;
    s.time = o.value(u"time").toString();
    s.count = o.value(u"count").toString();
    s.mark = o.value(u"mark").toString();
    s.red = o.value(u"color").toString().contains(u"128"_s);
    s.offset = o.value(u"offset").toDouble();
    s.rtt = o.value(u"rtt").toDouble();
    return s;
}

} // namespace

class TestBrowserView : public QObject {
    Q_OBJECT

    QTemporaryDir home_;

    std::unique_ptr<TfrmClock> makeClock(quint16 port) {
        qputenv("HOME", home_.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (home_.path() + u"/.config"_s).toUtf8());
        qunsetenv("WINEPREFIX");
        QDir().mkpath(home_.path() + u"/.config"_s);
        QFile ini(home_.path() + u"/.config/ravelon.ini"_s);
        if (!ini.open(QIODevice::WriteOnly))
            return nullptr;
        ini.write("[Netzanzeige]\r\nOffen=1\r\nPort=" + QByteArray::number(port) + "\r\n");
        ini.close();
        auto log = std::make_shared<RecordingSound::Log>();
        auto form = std::make_unique<TfrmClock>(std::make_unique<RecordingSound>(log));
        // A round of 20 s with the pre-warning at 12 s and a change pause of 6 s.
        form->edPeriodeH->SetValue(0);
        form->edPeriodeM->SetValue(0);
        form->edPeriodeS->SetValue(20);
        form->edWarnungM->SetValue(0);
        form->edWarnungS->SetValue(12);
        form->edPauseM->SetValue(0);
        form->edPauseS->SetValue(6);
        return form;
    }

    static QString desktopCount(const TfrmClock& f) {
        return f.lblCountH->caption() + u':' + f.lblCountM->caption() + u':' +
               f.lblCountS->caption();
    }
    static QString desktopTime(const TfrmClock& f) {
        return f.lblTimeH->caption() + u':' + f.lblTimeM->caption() + u':' + f.lblTimeS->caption();
    }
    static bool desktopRed(const TfrmClock& f) {
        return f.lblCountS->fontColor() == QColor(128, 0, 0);
    }

private slots:
    void initTestCase() {
        if (Chromium::program().isEmpty())
            QSKIP("chromium is not installed (scripts/setup --test installs it)");
    }

    void thePageCountsAsTheWindowDoes() {
        const quint16 port = freePort();
        std::unique_ptr<TfrmClock> form = makeClock(port);
        QVERIFY(form);
        QVERIFY(form->netView());
        Chromium browser;
        QVERIFY(browser.started());
        QVERIFY(browser.open(u"http://127.0.0.1:%1/"_s.arg(port)));
        // The page has its offset once its first round trips are back.
        QVERIFY(QTest::qWaitFor([&] { return look(browser).rtt > 0; }, 10'000));

        form->sbtStartClick();
        QVERIFY(form->Laeuft);

        int samples = 0, red = 0, cycles = 0;
        TDateTime lastStart = form->StartZeit;
        auto compareAtMidSecond = [&](int seconds, const char* stage) -> bool {
            for (int i = 0; i < seconds; ++i) {
                runUntil(secondStartMs(realNow()) + 1'500);
                const Seen page = look(browser);
                const QString count = desktopCount(*form);
                const QString time = desktopTime(*form);
                const bool isRed = desktopRed(*form);
                ++samples;
                red += isRed;
                if (page.count != count || page.time != time || page.red != isRed) {
                    qWarning("%s, second %d: page %s %s %s, window %s %s %s", stage, i,
                             qPrintable(page.time), qPrintable(page.count),
                             page.red ? "red" : "black", qPrintable(time), qPrintable(count),
                             isRed ? "red" : "black");
                    return false;
                }
                if (form->StartZeit != lastStart)
                    ++cycles; // a period end and its change pause are behind, a new round began
                lastStart = form->StartZeit;
            }
            return true;
        };
        // 34 s counting up, then 34 s counting down: each across a period end (at 20 s), the
        // change pause and the next round's start (at 26 s).
        QVERIFY(compareAtMidSecond(34, "counting up"));
        QVERIFY2(cycles >= 1, QByteArray::number(cycles));
        form->cbCountdown->SetChecked(true); // stops the clock and begins the round anew
        QVERIFY(!form->Laeuft);
        form->sbtStartClick();
        cycles = 0;
        lastStart = form->StartZeit;
        QVERIFY(compareAtMidSecond(34, "counting down"));
        QVERIFY2(cycles >= 1, QByteArray::number(cycles));
        QVERIFY(red > 0 && red < samples); // the colour turned, and turned back

        // The digits turned on the server's seconds: how late, as the page measured it.
        const QJsonArray lates =
            QJsonDocument::fromJson(
                browser.evaluate(u"JSON.stringify(window.vzLate)"_s).toString().toUtf8())
                .array();
        std::vector<double> late;
        for (const QJsonValue& v : lates)
            late.push_back(v.toDouble());
        QVERIFY(late.size() >= 55);
        std::sort(late.begin(), late.end());
        const double p95 = late[late.size() * 95 / 100];
        const Seen page = look(browser);
        qInfo("digits turned after the server's second: median %.0f ms, p95 %.0f ms, largest "
              "%.0f ms; the page's offset %.0f ms (round trip %.0f ms)",
              late[late.size() / 2], p95, late.back(), page.offset, page.rtt);
        QVERIFY2(p95 <= 50, QByteArray::number(p95));
        // Both clocks are this machine's: the offset found is within the round trip.
        QVERIFY(std::abs(page.offset) <= page.rtt / 2 + 2);

        if (const QByteArray path = qgetenv("VZ_BROWSER_SCREENSHOT"); !path.isEmpty()) {
            QFile shot(QString::fromLocal8Bit(path));
            if (shot.open(QIODevice::WriteOnly))
                shot.write(browser.screenshot());
        }

        // The server gone for 10 s: the page counts on as the window does and marks the lost
        // connection after two missed heartbeats (4 s and a second).
        form->netViewAction->trigger();
        QVERIFY(!form->netView());
        const qint64 down = realNow();
        QVERIFY(compareAtMidSecond(9, "server stopped"));
        QCOMPARE(look(browser).mark, u"visible"_s);
        // A command while it is gone: the page cannot know, and catches up once it is back.
        form->sbtStartClick();
        QVERIFY(!form->Laeuft);
        runUntil(down + 10'000);
        form->netViewAction->trigger();
        QVERIFY(form->netView());
        const qint64 up = realNow();
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         const Seen p = look(browser);
                         return p.count == desktopCount(*form) && p.mark == u"hidden"_s;
                     },
                     10'000),
                 qPrintable(look(browser).count + u" != "_s + desktopCount(*form)));
        qInfo("caught up %lld ms after the server was back", realNow() - up);
        form->sbtStartClick();
        QVERIFY(compareAtMidSecond(5, "after the return"));
    }

    // A server whose clock is 3.7 s ahead of the browser's: the page shows the server's time.
    void thePageFollowsTheServersClock() {
        constexpr qint64 Ahead = 3'700;
        NetView view(ViewLimits{}, [] { return realNow() + Ahead; });
        ViewSnapshot s;
        s.count = u"00:00:00"_s;
        s.utcOffset = 0;
        view.publish(s);
        QVERIFY(!view.start(0, QHostAddress::LocalHost));
        Chromium browser;
        QVERIFY(browser.started());
        QVERIFY(browser.open(u"http://127.0.0.1:%1/"_s.arg(view.port())));
        QVERIFY(QTest::qWaitFor([&] { return look(browser).rtt > 0; }, 10'000));
        for (int i = 0; i < 3; ++i) {
            // Mid-second on the server's clock.
            runUntil(secondStartMs(realNow() + Ahead) + 1'500 - Ahead);
            const Seen page = look(browser);
            const QString expected =
                QDateTime::fromMSecsSinceEpoch(realNow() + Ahead, QTimeZone::utc())
                    .toString(u"HH:mm:ss"_s);
            QVERIFY2(page.time == expected,
                     qPrintable(page.time + u" != "_s + expected + u", offset "_s +
                                QString::number(page.offset)));
            QVERIFY2(std::abs(page.offset - Ahead) <= page.rtt / 2 + 2,
                     QByteArray::number(page.offset));
        }
    }
};

QTEST_MAIN(TestBrowserView)
#include "tst_browserview.moc"
