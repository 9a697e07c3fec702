// The hall view's place in ravelon.ini: what is written reads back beside the window
// placement, which stays byte for byte; junk reads as a closed view and never fails.

#include "common/ProfileTestSupport.h"
#include "platform/Errors.h"
#include "platform/HallViewPlacement.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace testsupport;

class TestHallViewPlacement : public QObject {
    Q_OBJECT

private slots:
    void init() {
        home_.emplace();
        file_ = home_->config() + u"/ravelon.ini"_s;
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
        QTest::newRow("a huge number")
            << QByteArray("[Saalanzeige]\nOffen=99999999999999999999\n") << true << QString();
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
            QCOMPARE(e.message(), u"Konnte Daten für 'Offen' nicht setzen"_s);
        }
    }

private:
    std::optional<TempHome> home_;
    QString file_;
};

QTEST_GUILESS_MAIN(TestHallViewPlacement)
#include "tst_hallviewplacement.moc"
