// The whole-number text syntax and the text helpers built on it.

#include "support/Zahl.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TstZahl : public QObject {
    Q_OBJECT
private slots:
    void ganzzahlLesen_data();
    void ganzzahlLesen();
    void zahlAusText_data();
    void zahlAusText();
    void zahlMitNullen_data();
    void zahlMitNullen();
};

namespace {
constexpr qint32 kMin = std::numeric_limits<qint32>::min();
constexpr qint32 kMax = std::numeric_limits<qint32>::max();
} // namespace

void TstZahl::ganzzahlLesen_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("liest");
    QTest::addColumn<qint32>("wert");

    const auto liest = [](const char* name, const QString& text, qint32 wert) {
        QTest::newRow(name) << text << true << wert;
    };
    const auto liestNicht = [](const char* name, const QString& text) {
        QTest::newRow(name) << text << false << 0;
    };

    liest("digit", u"7"_s, 7);
    liest("zero", u"0"_s, 0);
    liest("minus zero", u"-0"_s, 0);
    liest("plus", u"+7"_s, 7);
    liest("minus", u"-7"_s, -7);
    liest("leading zeros", u"007"_s, 7);
    liest("many leading zeros within range", u"000000000000000000002147483647"_s, kMax);
    liest("leading blanks", u"   12"_s, 12);
    liest("blanks before a sign", u"  -12"_s, -12);
    liest("largest", u"2147483647"_s, kMax);
    liest("smallest", u"-2147483648"_s, kMin);
    liestNicht("one above the largest", u"2147483648"_s);
    liestNicht("one below the smallest", u"-2147483649"_s);
    liestNicht("far beyond 64 bits", u"99999999999999999999999"_s);
    liestNicht("empty", QString());
    liestNicht("blanks only", u"   "_s);
    liestNicht("plus alone", u"+"_s);
    liestNicht("minus alone", u"-"_s);
    liestNicht("two signs", u"+-1"_s);
    liestNicht("double minus", u"--1"_s);
    liestNicht("sign after the digits", u"1-"_s);
    liestNicht("trailing blank", u"12 "_s);
    liestNicht("blank inside", u"1 2"_s);
    liestNicht("leading tab", u"\t12"_s);
    liestNicht("decimal point", u"1.0"_s);
    liestNicht("exponent", u"1e3"_s);
    liestNicht("full-width digits", u"１２"_s);
    liestNicht("Arabic-Indic digit", u"٣"_s);

    liest("dollar", u"$FF"_s, 255);
    liest("x lower-case digits", u"xff"_s, 255);
    liest("X mixed case", u"XfF"_s, 255);
    liest("0x", u"0x1F"_s, 31);
    liest("0X", u"0X1f"_s, 31);
    liest("blanks before a prefix", u"  $10"_s, 16);
    liest("all ones is -1", u"$FFFFFFFF"_s, -1);
    liest("high bit is negative", u"$80000000"_s, kMin);
    liest("largest positive pattern", u"0x7FFFFFFF"_s, kMax);
    liest("leading zeros are not significant", u"$0000000000FFFFFFFF"_s, -1);
    liest("hex zeros only", u"$000000000000"_s, 0);
    liestNicht("nine significant digits", u"$100000000"_s);
    liestNicht("dollar alone", u"$"_s);
    liestNicht("0x alone", u"0x"_s);
    liestNicht("x alone", u"x"_s);
    liestNicht("minus before dollar", u"-$1"_s);
    liestNicht("plus before 0x", u"+0x1"_s);
    liestNicht("blank after the prefix", u"$ 1"_s);
    liestNicht("blank after hex digits", u"$1 "_s);
    liestNicht("no hex digit", u"$G"_s);
    liestNicht("prefix twice", u"0x0x1"_s);
    liestNicht("two zeros before x", u"00x1"_s);
}

void TstZahl::ganzzahlLesen() {
    QFETCH(QString, text);
    QFETCH(bool, liest);
    QFETCH(qint32, wert);
    const std::optional<qint32> ergebnis = GanzzahlLesen(text);
    QCOMPARE(ergebnis.has_value(), liest);
    if (liest)
        QCOMPARE(*ergebnis, wert);
}

void TstZahl::zahlAusText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint32>("wert");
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

void TstZahl::zahlAusText() {
    QFETCH(QString, text);
    QFETCH(qint32, wert);
    QCOMPARE(ZahlAusText(text), wert);
}

void TstZahl::zahlMitNullen_data() {
    QTest::addColumn<qint64>("wert");
    QTest::addColumn<int>("breite");
    QTest::addColumn<QString>("text");
    QTest::newRow("filled") << qint64(7) << 2 << u"07"_s;
    QTest::newRow("zero") << qint64(0) << 2 << u"00"_s;
    QTest::newRow("wider than width") << qint64(123) << 2 << u"123"_s;
    QTest::newRow("no width") << qint64(65531) << 0 << u"65531"_s;
}

void TstZahl::zahlMitNullen() {
    QFETCH(qint64, wert);
    QFETCH(int, breite);
    QFETCH(QString, text);
    QCOMPARE(ZahlMitNullen(wert, breite), text);
    if (breite == 0)
        QCOMPARE(ZahlAlsText(wert), text);
}

QTEST_GUILESS_MAIN(TstZahl)
#include "tst_zahl.moc"
