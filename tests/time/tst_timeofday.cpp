// SPDX-License-Identifier: GPL-3.0-or-later
// Time-of-day texts, the locale's time separator, and the decoding of TDateTime values.

#include "base/Errors.h"
#include "common/Moments.h"
#include "time/Clock.h"
#include "time/TDateTime.h"
#include "time/TimeOfDay.h"

#include <QLocale>
#include <QTest>

#include <ctime>

using testsupport::msecsOf;

class TestTimeOfDay : public QObject {
    Q_OBJECT
private slots:
    void readsTimesOfDay_data();
    void readsTimesOfDay();
    void separatorOfLocale_data();
    void separatorOfLocale();
    void decodes_data();
    void decodes();
    void localDateTimeFollowsTheTimeZone();
};

void TestTimeOfDay::readsTimesOfDay_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QChar>("sep");
    QTest::addColumn<std::optional<qint64>>("msecs"); // nullopt: refused
    const QChar colon(u':');
    const std::optional<qint64> refused;
    const auto ms = [](qint64 msecs) { return std::optional<qint64>(msecs); };
    QTest::newRow("0:7:0") << QStringLiteral("0:7:0") << colon << ms(420'000);
    QTest::newRow("leading zeros") << QStringLiteral("00:07:00") << colon << ms(420'000);
    QTest::newRow("23:59:59") << QStringLiteral("23:59:59") << colon << ms(86'399'000);
    QTest::newRow("1:30:0") << QStringLiteral("1:30:0") << colon << ms(5'400'000);
    QTest::newRow("other separator") << QStringLiteral("0.7.0") << QChar(u'.') << ms(420'000);
    QTest::newRow("24 hours") << QStringLiteral("24:0:0") << colon << refused;
    QTest::newRow("60 minutes") << QStringLiteral("0:60:0") << colon << refused;
    QTest::newRow("60 seconds") << QStringLiteral("0:0:60") << colon << refused;
    QTest::newRow("wrapped -5") << QStringLiteral("0:65531:0") << colon << refused;
    QTest::newRow("huge part") << QStringLiteral("0:99999999999999999999:0") << colon << refused;
    QTest::newRow("wrong separator") << QStringLiteral("0.7.0") << colon << refused;
    QTest::newRow("empty part") << QStringLiteral("0::0") << colon << refused;
    QTest::newRow("two parts") << QStringLiteral("0:7") << colon << refused;
    QTest::newRow("trailing text") << QStringLiteral("0:7:0 ") << colon << refused;
    QTest::newRow("sign") << QStringLiteral("-0:7:0") << colon << refused;
    QTest::newRow("empty") << QString() << colon << refused;
}

void TestTimeOfDay::readsTimesOfDay() {
    QFETCH(QString, text);
    QFETCH(QChar, sep);
    QFETCH(std::optional<qint64>, msecs);
    if (msecs) {
        QCOMPARE(msecsOf(StrToTime(text, sep)), *msecs);
        return;
    }
    try {
        StrToTime(text, sep);
        QFAIL("the text was taken");
    } catch (const EConvertError& e) {
        QCOMPARE(e.message(), u'\'' + text + QStringLiteral("' ist keine gültige Uhrzeit"));
    }
}

void TestTimeOfDay::separatorOfLocale_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QChar>("sep");
    QTest::newRow("C") << QLocale::c() << QChar(u':');
    QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany) << QChar(u':');
    QTest::newRow("Finnish") << QLocale(QLocale::Finnish, QLocale::Finland) << QChar(u'.');
    QTest::newRow("US English, 12 hours")
        << QLocale(QLocale::English, QLocale::UnitedStates) << QChar(u':');
}

void TestTimeOfDay::separatorOfLocale() {
    QFETCH(QLocale, locale);
    QFETCH(QChar, sep);
    QCOMPARE(timeSeparatorOf(locale), sep);
}

void TestTimeOfDay::decodes_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("parts"); // h:m:s.ms
    const double second = 1000.0 / MSecsPerDay;
    QTest::newRow("zero") << 0.0 << QStringLiteral("0:0:0.0");
    QTest::newRow("7 minutes") << 420 * second << QStringLiteral("0:7:0.0");
    QTest::newRow("negative: magnitude") << -61.5 * second << QStringLiteral("0:1:1.500");
    QTest::newRow("whole days dropped") << 3.0 + 3600 * second << QStringLiteral("1:0:0.0");
    QTest::newRow("rounds to the millisecond") << 0.9996 * second << QStringLiteral("0:0:1.0");
    QTest::newRow("a moment") << EncodeDateTime(2026, 12, 24, 23, 59, 58, 999)
                              << QStringLiteral("23:59:58.999");
}

void TestTimeOfDay::decodes() {
    QFETCH(double, value);
    QFETCH(QString, parts);
    const DecodedTime t = DecodeTime(value);
    QCOMPARE(QStringLiteral("%1:%2:%3.%4").arg(t.Std).arg(t.Min).arg(t.Sek).arg(t.MSek), parts);
}

void TestTimeOfDay::localDateTimeFollowsTheTimeZone() {
    // 2026-12-24T10:00:00.250Z; TDateTime counts days since 1899-12-30.
    const qint64 instant = 1'798'106'400'250LL;
    qputenv("TZ", "UTC");
    tzset();
    QCOMPARE(msecsOf(localDateTime(instant)), msecsOf(EncodeDateTime(2026, 12, 24, 10, 0, 0, 250)));
    QCOMPARE(msecsOf(EncodeDateTime(1899, 12, 30, 0, 0, 0, 0)), 0);
    QCOMPARE(msecsOf(EncodeDateTime(1970, 1, 1, 12, 0, 0, 0)),
             25569 * MSecsPerDay + MSecsPerDay / 2);
    qputenv("TZ", "Europe/Berlin");
    tzset();
    QCOMPARE(msecsOf(localDateTime(instant)), msecsOf(EncodeDateTime(2026, 12, 24, 11, 0, 0, 250)));
    ManualClock clock(instant);
    const ClockOverride use(clock);
    QCOMPARE(msecsOf(Now()), msecsOf(EncodeDateTime(2026, 12, 24, 11, 0, 0, 250)));
    qputenv("TZ", "UTC");
    tzset();
}

QTEST_GUILESS_MAIN(TestTimeOfDay)
#include "tst_timeofday.moc"
