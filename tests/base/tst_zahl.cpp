// SPDX-License-Identifier: GPL-3.0-or-later
// The whole-number text syntax, the text helpers built on it, and the numeric edit field's
// conversions between a value and its text in the three notations.

#include "base/Zahl.h"

#include <QRandomGenerator>
#include <QTest>

using namespace Qt::StringLiterals;

class TestZahl : public QObject {
    Q_OBJECT
private slots:
    void ganzzahlLesen_data();
    void ganzzahlLesen();
    void zahlAusText_data();
    void zahlAusText();
    void zahlMitNullen_data();
    void zahlMitNullen();
    void multiBaseLesen_data();
    void multiBaseLesen();
    void multiBaseText_data();
    void multiBaseText();
    void multiBaseRoundTrip();
};

Q_DECLARE_METATYPE(TBase)

namespace QTest {
template <> char* toString(const std::optional<qint32>& value) {
    return value ? QTest::toString(*value) : qstrdup("nullopt");
}
} // namespace QTest

namespace {
constexpr qint32 Int32Min = std::numeric_limits<qint32>::min();
constexpr qint32 Int32Max = std::numeric_limits<qint32>::max();
} // namespace

void TestZahl::ganzzahlLesen_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<qint32>>("expected");

    const auto reads = [](const char* name, const QString& text, qint32 expected) {
        QTest::newRow(name) << text << std::optional(expected);
    };
    const auto doesNotRead = [](const char* name, const QString& text) {
        QTest::newRow(name) << text << std::optional<qint32>();
    };

    reads("digit", u"7"_s, 7);
    reads("zero", u"0"_s, 0);
    reads("minus zero", u"-0"_s, 0);
    reads("plus", u"+7"_s, 7);
    reads("minus", u"-7"_s, -7);
    reads("leading zeros", u"007"_s, 7);
    reads("many leading zeros within range", u"000000000000000000002147483647"_s, Int32Max);
    reads("leading blanks", u"   12"_s, 12);
    reads("blanks before a sign", u"  -12"_s, -12);
    reads("largest", u"2147483647"_s, Int32Max);
    reads("smallest", u"-2147483648"_s, Int32Min);
    doesNotRead("one above the largest", u"2147483648"_s);
    doesNotRead("one below the smallest", u"-2147483649"_s);
    doesNotRead("far beyond 64 bits", u"99999999999999999999999"_s);
    doesNotRead("empty", QString());
    doesNotRead("blanks only", u"   "_s);
    doesNotRead("plus alone", u"+"_s);
    doesNotRead("minus alone", u"-"_s);
    doesNotRead("two signs", u"+-1"_s);
    doesNotRead("double minus", u"--1"_s);
    doesNotRead("sign after the digits", u"1-"_s);
    doesNotRead("trailing blank", u"12 "_s);
    doesNotRead("blank inside", u"1 2"_s);
    doesNotRead("leading tab", u"\t12"_s);
    doesNotRead("decimal point", u"1.0"_s);
    doesNotRead("exponent", u"1e3"_s);
    doesNotRead("full-width digits", u"１２"_s);
    doesNotRead("Arabic-Indic digit", u"٣"_s);

    reads("dollar", u"$FF"_s, 255);
    reads("x lower-case digits", u"xff"_s, 255);
    reads("X mixed case", u"XfF"_s, 255);
    reads("0x", u"0x1F"_s, 31);
    reads("0X", u"0X1f"_s, 31);
    reads("blanks before a prefix", u"  $10"_s, 16);
    reads("all ones is -1", u"$FFFFFFFF"_s, -1);
    reads("high bit is negative", u"$80000000"_s, Int32Min);
    reads("largest positive pattern", u"0x7FFFFFFF"_s, Int32Max);
    reads("leading zeros are not significant", u"$0000000000FFFFFFFF"_s, -1);
    reads("hex zeros only", u"$000000000000"_s, 0);
    doesNotRead("nine significant digits", u"$100000000"_s);
    doesNotRead("dollar alone", u"$"_s);
    doesNotRead("0x alone", u"0x"_s);
    doesNotRead("x alone", u"x"_s);
    doesNotRead("minus before dollar", u"-$1"_s);
    doesNotRead("plus before 0x", u"+0x1"_s);
    doesNotRead("blank after the prefix", u"$ 1"_s);
    doesNotRead("blank after hex digits", u"$1 "_s);
    doesNotRead("no hex digit", u"$G"_s);
    doesNotRead("prefix twice", u"0x0x1"_s);
    doesNotRead("two zeros before x", u"00x1"_s);
}

void TestZahl::ganzzahlLesen() {
    QFETCH(QString, text);
    QFETCH(std::optional<qint32>, expected);
    QCOMPARE(GanzzahlLesen(text), expected);
}

void TestZahl::zahlAusText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint32>("expected");
    QTest::newRow("empty") << QString() << 0;
    QTest::newRow("blanks and tabs only") << u" \t "_s << 0;
    QTest::newRow("trimmed both ends") << u"\t 42 \t"_s << 42;
    QTest::newRow("negative with a trailing tab") << u" -5\t"_s << -5;
    QTest::newRow("hex with a trailing blank") << u"$ff "_s << 255;
    QTest::newRow("not a number") << u"abc"_s << 0;
    QTest::newRow("digits then letters") << u"12abc"_s << 0;
    QTest::newRow("blank inside") << u"1 2"_s << 0;
    QTest::newRow("out of range") << u"2147483648"_s << 0;
    QTest::newRow("a line break is not trimmed") << u"\n5"_s << 0;
}

void TestZahl::zahlAusText() {
    QFETCH(QString, text);
    QFETCH(qint32, expected);
    QCOMPARE(ZahlAusText(text), expected);
}

void TestZahl::zahlMitNullen_data() {
    QTest::addColumn<qint64>("expected");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("text");
    QTest::newRow("filled") << qint64(7) << 2 << u"07"_s;
    QTest::newRow("zero") << qint64(0) << 2 << u"00"_s;
    QTest::newRow("wider than width") << qint64(123) << 2 << u"123"_s;
    QTest::newRow("no width") << qint64(65531) << 0 << u"65531"_s;
}

void TestZahl::zahlMitNullen() {
    QFETCH(qint64, expected);
    QFETCH(int, width);
    QFETCH(QString, text);
    QCOMPARE(ZahlMitNullen(expected, width), text);
    if (width == 0)
        QCOMPARE(ZahlAlsText(expected), text);
}

void TestZahl::multiBaseLesen_data() {
    QTest::addColumn<TBase>("base");
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<qint32>>("value");
    QTest::addColumn<QString>("rest"); // what is left without the leading zeros

    const auto reads = [](const char* name, TBase base, const QString& text, qint32 value,
                          const QString& rest) {
        QTest::newRow(name) << base << text << std::optional(value) << rest;
    };
    const auto fails = [](const char* name, const QString& text, const QString& rest) {
        QTest::newRow(name) << TBase::bDEC << text << std::optional<qint32>() << rest;
    };
    const QString zeros32(32, u'0');
    const QString ones32(32, u'1');

    reads("dec empty", TBase::bDEC, QString(), 0, QString());
    reads("dec 007", TBase::bDEC, u"007"_s, 7, u"7"_s);
    reads("dec 000", TBase::bDEC, u"000"_s, 0, u"0"_s);
    reads("dec -05", TBase::bDEC, u"-05"_s, -5, u"-05"_s);
    reads("dec leading blank", TBase::bDEC, u" 12"_s, 12, u" 12"_s);
    reads("dec largest", TBase::bDEC, u"2147483647"_s, Int32Max, u"2147483647"_s);
    reads("dec smallest", TBase::bDEC, u"-2147483648"_s, Int32Min, u"-2147483648"_s);
    reads("dec hex prefix after zeros", TBase::bDEC, u"00x1F"_s, 31, u"x1F"_s);
    reads("dec dollar", TBase::bDEC, u"$FF"_s, 255, u"$FF"_s);
    fails("dec trailing blank", u"12 "_s, u"12 "_s);
    fails("dec minus alone", u"-"_s, u"-"_s);
    fails("dec 0- names the minus", u"0-"_s, u"-"_s);
    fails("dec double minus", u"--"_s, u"--"_s);
    fails("dec digit before minus", u"005-"_s, u"5-"_s);
    fails("dec one above the largest", u"2147483648"_s, u"2147483648"_s);
    fails("dec letters", u"abc"_s, u"abc"_s);

    reads("hex empty", TBase::bHEX, QString(), 0, QString());
    reads("hex ff", TBase::bHEX, u"ff"_s, 255, u"ff"_s);
    reads("hex FFFFFFFF", TBase::bHEX, u"FFFFFFFF"_s, -1, u"FFFFFFFF"_s);
    reads("hex 80000000", TBase::bHEX, u"80000000"_s, Int32Min, u"80000000"_s);
    reads("hex 1G, G counts 0", TBase::bHEX, u"1G"_s, 16, u"1G"_s);
    reads("hex minus counts 0", TBase::bHEX, u"-1"_s, 1, u"-1"_s);
    reads("hex nine significant", TBase::bHEX, u"123456789"_s, 0, u"123456789"_s);
    reads("hex zeros before eight digits", TBase::bHEX, u"00000000FF"_s, 255, u"FF"_s);
    reads("hex zeros only", TBase::bHEX, u"0000000000"_s, 0, u"0"_s);

    reads("bin empty", TBase::bBIN, QString(), 0, QString());
    reads("bin 101", TBase::bBIN, u"101"_s, 5, u"101"_s);
    reads("bin 121, 2 counts 0", TBase::bBIN, u"121"_s, 5, u"121"_s);
    reads("bin 33 digits", TBase::bBIN, u"1"_s + zeros32, 0, u"1"_s + zeros32);
    reads("bin 32 ones", TBase::bBIN, ones32, -1, ones32);
    reads("bin zeros before 32 digits", TBase::bBIN, QString(8, u'0') + u"1"_s + QString(31, u'0'),
          Int32Min, u"1"_s + QString(31, u'0'));
}

void TestZahl::multiBaseLesen() {
    QFETCH(TBase, base);
    QFETCH(QString, text);
    QFETCH(std::optional<qint32>, value);
    QFETCH(QString, rest);
    QCOMPARE(MultiBaseLesen(text, base), value);
    QCOMPARE(OhneFuehrendeNullen(text).toString(), rest);
}

void TestZahl::multiBaseText_data() {
    QTest::addColumn<TBase>("base");
    QTest::addColumn<qint32>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("dec 0") << TBase::bDEC << 0 << u"0"_s;
    QTest::newRow("dec 42") << TBase::bDEC << 42 << u"42"_s;
    QTest::newRow("dec -7") << TBase::bDEC << -7 << u"-7"_s;
    QTest::newRow("dec smallest") << TBase::bDEC << Int32Min << u"-2147483648"_s;
    QTest::newRow("hex 0") << TBase::bHEX << 0 << u"00000000"_s;
    QTest::newRow("hex 255") << TBase::bHEX << 255 << u"000000FF"_s;
    QTest::newRow("hex upper-case") << TBase::bHEX << 0xABCDEF << u"00ABCDEF"_s;
    QTest::newRow("hex -1") << TBase::bHEX << -1 << u"FFFFFFFF"_s;
    QTest::newRow("hex smallest") << TBase::bHEX << Int32Min << u"80000000"_s;
    QTest::newRow("bin 5") << TBase::bBIN << 5 << QString(29, u'0') + u"101"_s;
    QTest::newRow("bin -1") << TBase::bBIN << -1 << QString(32, u'1');
    QTest::newRow("bin smallest") << TBase::bBIN << Int32Min << u"1"_s + QString(31, u'0');
}

void TestZahl::multiBaseText() {
    QFETCH(TBase, base);
    QFETCH(qint32, value);
    QFETCH(QString, text);
    QCOMPARE(MultiBaseText(value, base), text);
}

void TestZahl::multiBaseRoundTrip() {
    QRandomGenerator random(20240611);
    QList<qint32> values = {0, 1, -1, Int32Min, Int32Max};
    for (int i = 0; i < 3000; ++i)
        values << static_cast<qint32>(random.generate());
    for (const TBase base : {TBase::bDEC, TBase::bHEX, TBase::bBIN}) {
        for (const qint32 value : values) {
            const std::optional<qint32> back = MultiBaseLesen(MultiBaseText(value, base), base);
            if (back != value)
                QFAIL(qPrintable(u"%1 read back as %2 in notation %3"_s.arg(value)
                                     .arg(back ? QString::number(*back) : u"nothing"_s)
                                     .arg(int(base))));
        }
    }
}

QTEST_GUILESS_MAIN(TestZahl)
#include "tst_zahl.moc"
