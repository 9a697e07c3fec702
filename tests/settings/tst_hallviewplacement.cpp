// SPDX-License-Identifier: GPL-3.0-or-later
// The hall view's place in ravelon.ini: what is written reads back beside the window
// placement, which stays byte for byte; a screen name the file cannot hold is left out rather
// than failing the write; junk reads as a closed view and never fails.

#include "base/Errors.h"
#include "common/ProfileTestSupport.h"
#include "settings/HallViewPlacement.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace testsupport;

class TestHallViewPlacement : public QObject {
    Q_OBJECT

private slots:
    void init() {
        home_.emplace();
        file_ = home_->ravelonIni();
    }
    void cleanup() { home_.reset(); }

    void writtenBesideThePlacementReadsBack() {
        const QByteArray ravelon = "[ravelon]\nLeft=150\nTop=90\nWidth=796\nHeight=567\nState=0\n";
        QVERIFY(writeBytes(file_, ravelon));
        writeHallViewPlacement({true, u"HDMI-1"_s});
        QCOMPARE(readBytes(file_), ravelon + "[Saalanzeige]\nOffen=1\nBildschirm=HDMI-1\n");
        HallViewPlacement p = readHallViewPlacement();
        QVERIFY(p.Offen);
        QCOMPARE(p.Bildschirm, u"HDMI-1"_s);

        writeHallViewPlacement({false, u"DP-2"_s});
        QCOMPARE(readBytes(file_), ravelon + "[Saalanzeige]\nOffen=0\nBildschirm=DP-2\n");
        p = readHallViewPlacement();
        QVERIFY(!p.Offen);
        QCOMPARE(p.Bildschirm, u"DP-2"_s);
    }

    // Screen names are free text; a new ravelon.ini is in Windows-1252.
    void screenNameOnlyAsTheFileCanHoldIt_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QByteArray>("written");
        QTest::newRow("new file, outside Windows-1252")
            << QByteArray() << u"Zvonček 27"_s
            << QByteArray("[Saalanzeige]\r\nOffen=1\r\nBildschirm=\r\n");
        QTest::newRow("new file, in Windows-1252")
            << QByteArray() << u"Saal für 20 €"_s
            << QByteArray("[Saalanzeige]\r\nOffen=1\r\nBildschirm=Saal f\xFCr 20 \x80\r\n");
        QTest::newRow("Windows-1252 file, earlier name replaced")
            << QByteArray("[Saalanzeige]\nOffen=0\nBildschirm=DP-2\n") << u"Zvonček"_s
            << QByteArray("[Saalanzeige]\nOffen=1\nBildschirm=\n");
        QTest::newRow("UTF-8 file holds it")
            << QByteArray("\xEF\xBB\xBF[ravelon]\nLeft=1\n") << u"Zvonček"_s
            << QByteArray("\xEF\xBB\xBF[ravelon]\nLeft=1\n[Saalanzeige]\nOffen=1\n"
                          "Bildschirm=Zvon\xC4\x8D"
                          "ek\n");
    }
    void screenNameOnlyAsTheFileCanHoldIt() {
        QFETCH(QByteArray, file);
        QFETCH(QString, screen);
        QFETCH(QByteArray, written);
        if (!file.isNull())
            QVERIFY(writeBytes(file_, file));
        writeHallViewPlacement({true, screen});
        QCOMPARE(readBytes(file_), written);
        QVERIFY(readHallViewPlacement().Offen);
    }

    void junkReadsAsClosed_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("open");
        QTest::addColumn<QString>("screen");
        QTest::newRow("no file") << QByteArray() << false << QString();
        QTest::newRow("no section") << QByteArray("[ravelon]\nLeft=1\n") << false << QString();
        QTest::newRow("a word") << QByteArray("[Saalanzeige]\nOffen=ja\nBildschirm=X\n") << false
                                << u"X"_s;
        QTest::newRow("empty") << QByteArray("[Saalanzeige]\nOffen=\n") << false << QString();
        QTest::newRow("hexadecimal")
            << QByteArray("[Saalanzeige]\nOffen=0x1\n") << false << QString();
        QTest::newRow("a line without =")
            << QByteArray("[Saalanzeige]\nOffen\n") << false << QString();
        QTest::newRow("binary garbage")
            << raw("[Saalanzeige]\nOffen=\x01\xff\xfe\nBildschirm=\x80\x81\n") << false
            << u"\u20ac\u0081"_s;
        // "Offen" is a 32-bit number like the window's values.
        QTest::newRow("more than 32 bits")
            << QByteArray("[Saalanzeige]\nOffen=99999999999999999999\n") << false << QString();
        QTest::newRow("the largest 32-bit number")
            << QByteArray("[Saalanzeige]\nOffen=2147483647\n") << true << QString();
        QTest::newRow("any other number")
            << QByteArray("[SAALANZEIGE]\noffen = -7\n") << true << QString();
        QTest::newRow("zeros") << QByteArray("[Saalanzeige]\nOffen=000\n") << false << QString();
    }
    void junkReadsAsClosed() {
        QFETCH(QByteArray, file);
        QFETCH(bool, open);
        QFETCH(QString, screen);
        if (!file.isNull())
            QVERIFY(writeBytes(file_, file));
        const HallViewPlacement p = readHallViewPlacement();
        QCOMPARE(p.Offen, open);
        QCOMPARE(p.Bildschirm, screen);
    }

    void unreadableGivesClosedUnwritableFails() {
        QVERIFY(QDir().mkpath(file_));
        QVERIFY(!readHallViewPlacement().Offen);
        try {
            writeHallViewPlacement({true, u"X"_s});
            QFAIL("no error");
        } catch (const EFileError& e) {
            QCOMPARE(
                e.message(),
                u"Konnte Daten für 'Offen' nicht setzen: ravelon.ini ist keine gewöhnliche Datei"_s);
        }
    }

private:
    std::optional<TempHome> home_;
    QString file_;
};

QTEST_GUILESS_MAIN(TestHallViewPlacement)
#include "tst_hallviewplacement.moc"
