// SPDX-License-Identifier: GPL-3.0-or-later
// The session's alarms against its plan: the whole window runs a planned session and every
// alarm's instant is set beside the period end the plan gives it, worked out here on its own
// from the plan's lengths. Usage:
//   session_alarms --speed      an hour's session on a set clock, ticks 1-15 ms late at random,
//                               with a minute added in round 3 and 20 s held in round 6
//   session_alarms --real       a real 10-minute session on the system clock and its timer
// Prints each alarm, the largest deviation from the planned period end and the largest from
// the start of its second (the tick sounds the alarm in the period end's second).

#include "clock/TfrmClock.h"
#include "sound/SoundDevice.h"
#include "time/Clock.h"
#include "time/SecondTimer.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <random>
#include <vector>

namespace {

std::vector<qint64> played;
QMutex playedLock;

class StampingSound final : public SoundDevice {
public:
    void open(const QString&) override {}
    void play() override {
        const QMutexLocker lock(&playedLock);
        played.push_back(currentClock().msecsSinceEpoch());
    }
    void close() noexcept override {}
};

struct Plan {
    int rounds;
    qint64 periodMs, extraMs, changeMs;
    int breakAfter;
    qint64 breakMs;
};

qint64 ceilSecond(qint64 t) {
    return t % 1000 == 0 ? t : t - t % 1000 + 1000;
}

// The period ends of a plan begun at `start`, each round after the first on the whole second
// after its pause; `longer[n]` is added to round n (a minute given, time held).
std::vector<qint64> plannedEnds(const Plan& p, qint64 start, const std::vector<qint64>& longer) {
    std::vector<qint64> ends;
    qint64 roundStart = start;
    for (int n = 1; n <= p.rounds; ++n) {
        const qint64 end = roundStart + p.periodMs + (n == 1 ? p.extraMs : 0) +
                           (n < qint64(longer.size()) ? longer[size_t(n)] : 0);
        ends.push_back(end);
        roundStart = ceilSecond(end + (n == p.breakAfter ? p.breakMs : p.changeMs));
    }
    return ends;
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
}

int report(qint64 start, const std::vector<qint64>& ends) {
    std::vector<qint64> got;
    {
        const QMutexLocker lock(&playedLock);
        got = played;
    }
    std::printf("alarms: %zu played, %zu planned\n", got.size(), ends.size());
    qint64 worstEnd = 0, worstSecond = 0;
    for (size_t i = 0; i < std::max(got.size(), ends.size()); ++i) {
        if (i >= got.size() || i >= ends.size()) {
            std::printf("  %zu: %s\n", i + 1, i >= got.size() ? "missing" : "extra");
            continue;
        }
        const qint64 fromEnd = got[i] - ends[i];
        const qint64 fromSecond = got[i] - (ends[i] - ends[i] % 1000);
        worstEnd = std::max(worstEnd, qAbs(fromEnd));
        worstSecond = std::max(worstSecond, qAbs(fromSecond));
        std::printf(
            "  round %zu: planned end %lld ms after the start, alarm %+lld ms from it, %+lld ms "
            "into its second\n",
            i + 1, (long long)(ends[i] - start), (long long)fromEnd, (long long)fromSecond);
    }
    std::printf("largest deviation from the planned period end: %lld ms\n", (long long)worstEnd);
    std::printf("largest deviation from the start of the period end's second: %lld ms\n",
                (long long)worstSecond);
    return got.size() == ends.size() ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    const bool real = argc > 1 && QByteArray(argv[1]) == "--real";
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("TZ", "Europe/Berlin");
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toUtf8());
    qunsetenv("WINEPREFIX");
    QDir().mkpath(home.path() + QStringLiteral("/.config"));
    QApplication app(argc, argv);

    // Real: 10 rounds of 50 s (the first 5 s longer), change pauses of 10 s, a break of 15 s
    // after round 5: ten minutes. At speed: 8 rounds of 6 minutes (the first a minute longer),
    // change pauses of 30 s, a break of 5 minutes after round 4: 57 minutes, plus the minute
    // given and the 20 s held.
    const Plan plan = real ? Plan{10, 50'000, 5'000, 10'000, 5, 15'000}
                           : Plan{8, 360'000, 60'000, 30'000, 4, 300'000};
    const QString config = home.path() + QStringLiteral("/.config");
    writeFile(config + QStringLiteral("/QUENZO.INI"),
              QStringLiteral("[QUENZO]\r\nUhr, PeriodeMin=%1\r\nUhr, PeriodeSek=%2\r\n"
                             "Uhr, PauseMin=%3\r\nUhr, PauseSek=%4\r\nUhr, WarnungSek=20\r\n")
                  .arg(plan.periodMs / 60'000)
                  .arg(plan.periodMs / 1000 % 60)
                  .arg(plan.changeMs / 60'000)
                  .arg(plan.changeMs / 1000 % 60)
                  .toLatin1());
    writeFile(config + QStringLiteral("/ravelon.ini"),
              QStringLiteral("[Turnierplan]\nRunden=%1\nErsteRundeZusatzSek=%2\nPauseNachRunde=%3\n"
                             "PauseSek=%4\nPauseText=Pause\n")
                  .arg(plan.rounds)
                  .arg(plan.extraMs / 1000)
                  .arg(plan.breakAfter)
                  .arg(plan.breakMs / 1000)
                  .toLatin1());

    if (real) {
        TfrmClock form(std::make_unique<StampingSound>());
        const qint64 start = currentClock().msecsSinceEpoch();
        form.sbtStartClick();
        const std::vector<qint64> ends = plannedEnds(plan, start, {});
        QTimer::singleShot(ends.back() - start + 3'000, &app, &QCoreApplication::quit);
        std::printf("a real session of %lld s, begun %lld ms into its second\n",
                    (long long)(ends.back() - start) / 1000, (long long)(start % 1000));
        std::fflush(stdout);
        app.exec();
        return report(start, ends);
    }

    ManualClock clock(1'798'740'000'000 + 437); // 2026-12-31 11:40:00.437 UTC
    const ClockOverride override(clock);
    TfrmClock form(std::make_unique<StampingSound>());
    const qint64 start = clock.msecsSinceEpoch();
    form.sbtStartClick();
    std::mt19937 random(20261231);
    std::uniform_int_distribution<int> late(1, 15);
    const qint64 second0 = start - start % 1000;
    std::vector<qint64> longer(size_t(plan.rounds) + 1, 0);
    // Round 3 begins 841 s after the start's second: a minute given at
    // 900 s; round 6 then runs from 2341 to 2701 s: held from 2400 to 2420 s.
    for (qint64 s = 1; s <= 3600; ++s) {
        clock.set(second0 + s * 1000 + late(random));
        form.timClock->fire();
        if (s == 900) {
            clock.advance(400);
            form.sessionAdjust(60'000);
            longer[3] += 60'000;
        }
        if (s == 2400 || s == 2420) {
            clock.set(second0 + s * 1000 + 500);
            form.sessionHoldClick();
        }
    }
    longer[6] += 20'000;
    std::printf("an hour's session at speed, begun %lld ms into its second\n",
                (long long)(start % 1000));
    return report(start, plannedEnds(plan, start, longer));
}
