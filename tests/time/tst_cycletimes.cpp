// SPDX-License-Identifier: GPL-3.0-or-later
// The arithmetic of the cycles without a window: durations added to moments, the local time
// the cycles run on, whole milliseconds between moments, and the second a signal matches.
// Moments are compared as whole milliseconds: days of about 46,000 as doubles would let a
// fault of milliseconds pass a fuzzy comparison.

#include "base/Errors.h"
#include "time/CycleTimes.h"

#include <QDateTime>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
qint64 ms(TDateTime t) {
    return qRound64(t * MSecsPerDay);
}

// A local date and time as the program's TDateTime.
TDateTime local(const QDateTime& wall) {
    const QDate d = wall.date();
    const QTime t = wall.time();
    return EncodeDateTime(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec());
}

QDateTime at(int year, int month, int day, int hour, int minute, int second, int msec = 0) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second, msec), Qt::UTC);
}
} // namespace

class TestCycleTimes : public QObject {
    Q_OBJECT
private slots:
    void addsDurations_data();
    void addsDurations();
    void cycleDateTime_data();
    void cycleDateTime();
    void msBetween_data();
    void msBetween();
    void sameSecondOfDay_data();
    void sameSecondOfDay();
};

void TestCycleTimes::addsDurations_data() {
    QTest::addColumn<ZeitTyp>("duration");
    QTest::addColumn<QChar>("separator");
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("msecs"); // added to the moment; -1: refused
    const QChar colon(u':');
    QTest::newRow("a round of 0:7:0") << ZeitTyp{0, 7, 0} << colon << u"0:7:0"_s << 420'000LL;
    QTest::newRow("1:30:0") << ZeitTyp{1, 30, 0} << colon << u"1:30:0"_s << 5'400'000LL;
    QTest::newRow("a pause of 0:59:59")
        << ZeitTyp{0, 59, 59} << colon << u"0:59:59"_s << 3'599'000LL;
    QTest::newRow("nothing") << ZeitTyp{} << colon << u"0:0:0"_s << 0LL;
    QTest::newRow("the longest, 23:59:59")
        << ZeitTyp{23, 59, 59} << colon << u"23:59:59"_s << 86'399'000LL;
    QTest::newRow("the locale's separator")
        << ZeitTyp{0, 7, 0} << QChar(u'.') << u"0.7.0"_s << 420'000LL;
    QTest::newRow("24 hours") << ZeitTyp{24, 0, 0} << colon << u"24:0:0"_s << -1LL;
    QTest::newRow("75 minutes") << ZeitTyp{0, 75, 0} << colon << u"0:75:0"_s << -1LL;
    QTest::newRow("60 seconds") << ZeitTyp{0, 0, 60} << colon << u"0:0:60"_s << -1LL;
    QTest::newRow("minutes from a typed -5")
        << ZeitTyp{0, 65531, 0} << colon << u"0:65531:0"_s << -1LL;
}

void TestCycleTimes::addsDurations() {
    QFETCH(ZeitTyp, duration);
    QFETCH(QChar, separator);
    QFETCH(QString, text);
    QFETCH(qint64, msecs);
    QCOMPARE(durationText(duration, separator), text);
    // A start with milliseconds, as Start takes it from the clock.
    const TDateTime start = EncodeDateTime(2026, 12, 24, 10, 0, 0, 300);
    if (msecs >= 0) {
        QCOMPARE(ms(addDuration(start, duration, separator)), ms(start) + msecs);
        return;
    }
    try {
        addDuration(start, duration, separator);
        QFAIL("a duration that is no time of day was taken");
    } catch (const EConvertError& e) {
        QCOMPARE(e.message(), u'\'' + text + u"' ist keine gültige Uhrzeit"_s);
    }
}

void TestCycleTimes::cycleDateTime_data() {
    QTest::addColumn<QDateTime>("instant");
    QTest::addColumn<qint64>("offset");  // ms ahead of UTC
    QTest::addColumn<QDateTime>("wall"); // the local date and time expected
    constexpr qint64 hour = 3'600'000;
    QTest::newRow("the epoch") << at(1970, 1, 1, 0, 0, 0) << 0LL << at(1970, 1, 1, 0, 0, 0);
    QTest::newRow("day 0 of TDateTime")
        << at(1899, 12, 30, 0, 0, 0) << 0LL << at(1899, 12, 30, 0, 0, 0);
    QTest::newRow("before 1970, a millisecond")
        << at(1969, 12, 31, 23, 59, 59, 999) << 0LL << at(1969, 12, 31, 23, 59, 59, 999);
    QTest::newRow("winter time, with milliseconds")
        << at(2026, 12, 24, 9, 0, 0, 250) << hour << at(2026, 12, 24, 10, 0, 0, 250);
    // Summer time ended at 01:00 UTC: the clocks of the hall show 02:30, the cycles 03:30.
    QTest::newRow("summer time kept past its end")
        << at(2026, 10, 25, 1, 30, 0) << 2 * hour << at(2026, 10, 25, 3, 30, 0);
    QTest::newRow("west of UTC, across midnight")
        << at(2026, 12, 24, 2, 0, 0, 7) << -5 * hour << at(2026, 12, 23, 21, 0, 0, 7);
}

void TestCycleTimes::cycleDateTime() {
    QFETCH(QDateTime, instant);
    QFETCH(qint64, offset);
    QFETCH(QDateTime, wall);
    QCOMPARE(ms(::cycleDateTime(instant.toMSecsSinceEpoch(), offset)), ms(local(wall)));
}

void TestCycleTimes::msBetween_data() {
    QTest::addColumn<TDateTime>("from");
    QTest::addColumn<TDateTime>("to");
    QTest::addColumn<qint64>("msecs");
    const TDateTime start = EncodeDateTime(2026, 12, 24, 10, 0, 0, 300);
    const TDateTime later = EncodeDateTime(2026, 12, 24, 10, 0, 0, 301);
    QTest::newRow("the same moment") << start << start << 0LL;
    QTest::newRow("a millisecond later") << start << later << 1LL;
    QTest::newRow("a millisecond earlier") << later << start << -1LL;
    QTest::newRow("a round and a pause")
        << start << EncodeDateTime(2026, 12, 24, 10, 8, 0, 300) << 480'000LL;
    QTest::newRow("over a day") << start << EncodeDateTime(2026, 12, 25, 10, 0, 0, 299)
                                << 86'399'999LL;
}

void TestCycleTimes::msBetween() {
    QFETCH(TDateTime, from);
    QFETCH(TDateTime, to);
    QFETCH(qint64, msecs);
    QCOMPARE(::msBetween(from, to), msecs);
}

void TestCycleTimes::sameSecondOfDay_data() {
    QTest::addColumn<TDateTime>("tick");
    QTest::addColumn<TDateTime>("moment");
    QTest::addColumn<bool>("same");
    auto t = [](int h, int m, int s, int msec, int day = 24) {
        return EncodeDateTime(2026, 12, day, h, m, s, msec);
    };
    const TDateTime end = t(10, 7, 0, 300);
    QTest::newRow("the tick of the second") << t(10, 7, 0, 2) << end << true;
    QTest::newRow("its last millisecond") << t(10, 7, 0, 999) << end << true;
    QTest::newRow("the second before") << t(10, 6, 59, 998) << end << false;
    QTest::newRow("the second after") << t(10, 7, 1, 0) << end << false;
    QTest::newRow("another minute") << t(10, 8, 0, 2) << end << false;
    QTest::newRow("another hour") << t(11, 7, 0, 2) << end << false;
    // Decoding rounds to the millisecond first: 10:06:59.9996 is 10:07:00.000.
    QTest::newRow("a moment rounded into the next second")
        << t(10, 7, 0, 2) << t(10, 6, 59, 999) + 0.6 / MSecsPerDay << true;
    QTest::newRow("a day later") << t(10, 7, 0, 2, 25) << end << true;
    QTest::newRow("midnight and a moment not set") << t(0, 0, 0, 500) << 0.0 << true;
}

void TestCycleTimes::sameSecondOfDay() {
    QFETCH(TDateTime, tick);
    QFETCH(TDateTime, moment);
    QFETCH(bool, same);
    QCOMPARE(::sameSecondOfDay(tick, moment), same);
}

QTEST_GUILESS_MAIN(TestCycleTimes)
#include "tst_cycletimes.moc"
