// The window-state store in ravelon.ini: what is stored reads back, a value of another type
// names itself, an unreadable file gives nothing, an unwritable one fails with "Left".

#include "platform/Errors.h"
#include "platform/ProfileTestSupport.h"
#include "platform/WindowPlacement.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace testsupport;

class TestWindowPlacement : public QObject {
    Q_OBJECT

private slots:
    void init() {
        home_.emplace();
        file_ = home_->config() + u"/ravelon.ini"_s;
    }
    void cleanup() { home_.reset(); }

    void noFileGivesNothing() {
        const WindowPlacement p = ReadWindowPlacement();
        QVERIFY(!p.Left && !p.Top && !p.Width && !p.Height && !p.State);
    }

    void writesAllFiveInOrderAndReadsThemBack() {
        WriteWindowPlacement(-1920, 110, 2147483647, -2147483647 - 1, 2);
        QCOMPARE(readBytes(file_), QByteArray("[ravelon]\r\nLeft=-1920\r\nTop=110\r\n"
                                              "Width=2147483647\r\nHeight=-2147483648\r\n"
                                              "State=2\r\n"));
        const WindowPlacement p = ReadWindowPlacement();
        QCOMPARE(p.Left, -1920);
        QCOMPARE(p.Top, 110);
        QCOMPARE(p.Width, 2147483647);
        QCOMPARE(p.Height, -2147483647 - 1);
        QCOMPARE(p.State, 2);

        WriteWindowPlacement(200, 110, 300, 400, 0);
        QCOMPARE(ReadWindowPlacement().Left, 200);
    }

    void readsOnlyWhatExists() {
        QVERIFY(writeBytes(file_, "[RAVELON]\nleft = 5\nTop=\"+7\"\n[other]\nWidth=1\n"));
        const WindowPlacement p = ReadWindowPlacement();
        QCOMPARE(p.Left, 5);
        QCOMPARE(p.Top, 7);
        QVERIFY(!p.Width && !p.Height && !p.State);
    }

    void valueOfAnotherType_data() {
        QTest::addColumn<QByteArray>("value");
        for (const char* v : {"", "abc", "0x10", "$10", "1.5", "12 34", "+", "-", "+-1",
                              "2147483648", "-2147483649", "99999999999999999999", "7a"})
            QTest::newRow(*v ? v : "empty") << QByteArray(v);
    }

    void valueOfAnotherType() {
        QFETCH(QByteArray, value);
        QVERIFY(writeBytes(file_, "[ravelon]\nLeft=1\nTop=2\nWidth=" + value + "\nHeight=4\n"));
        try {
            ReadWindowPlacement();
            QFAIL("no error");
        } catch (const EFileError& e) {
            QCOMPARE(e.message(), u"Ungültiger Datentyp für 'Width'"_s);
        }
    }

    void unreadableFileGivesNothingUnwritableFails() {
        QVERIFY(QDir().mkpath(file_));
        const WindowPlacement p = ReadWindowPlacement();
        QVERIFY(!p.Left && !p.State);
        try {
            WriteWindowPlacement(1, 2, 3, 4, 0);
            QFAIL("no error");
        } catch (const EFileError& e) {
            QCOMPARE(
                e.message(),
                u"Konnte Daten für 'Left' nicht setzen: ravelon.ini ist keine gewöhnliche Datei"_s);
        }
        QVERIFY(QFileInfo(file_).isDir());
        QCOMPARE(listing(home_->config()), QStringList{u"ravelon.ini"_s});
    }

    void titleStripOnScreen_data() {
        QTest::addColumn<qint64>("left");
        QTest::addColumn<qint64>("top");
        QTest::addColumn<qint64>("width");
        QTest::addColumn<bool>("onScreen");
        constexpr qint64 Min = std::numeric_limits<qint32>::min();
        constexpr qint64 Max = std::numeric_limits<qint32>::max();
        QTest::newRow("design place") << qint64(200) << qint64(110) << qint64(796) << true;
        QTest::newRow("on the second screen") << qint64(2000) << qint64(50) << qint64(796) << true;
        QTest::newRow("100 pixels in from the left")
            << qint64(-696) << qint64(0) << qint64(796) << true;
        QTest::newRow("99 pixels in from the left")
            << qint64(-697) << qint64(0) << qint64(796) << false;
        QTest::newRow("8 lines of the strip at the bottom")
            << qint64(200) << qint64(1072) << qint64(796) << true;
        QTest::newRow("7 lines of the strip at the bottom")
            << qint64(200) << qint64(1073) << qint64(796) << false;
        QTest::newRow("in the gap below the second screen")
            << qint64(2000) << qint64(800) << qint64(796) << false;
        QTest::newRow("left near the top of the range")
            << qint64(2147483000) << qint64(30) << qint64(796) << false;
        QTest::newRow("top near the top of the range")
            << qint64(40) << qint64(2147483600) << qint64(796) << false;
        QTest::newRow("all at the bottom of the range") << Min << Min << Min << false;
        QTest::newRow("all at the top of the range") << Max << Max << Max << false;
        QTest::newRow("a huge width from far left") << Min << qint64(0) << Max << false;
    }

    void titleStripOnScreen() {
        QFETCH(qint64, left);
        QFETCH(qint64, top);
        QFETCH(qint64, width);
        QFETCH(bool, onScreen);
        // A 1920 x 1080 screen and a 1280 x 800 one to its right.
        const QList<QRect> screens{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 800)};
        QCOMPARE(TitleStripOnScreen(left, top, width, screens), onScreen);
    }

private:
    std::optional<TempHome> home_;
    QString file_;
};

QTEST_GUILESS_MAIN(TestWindowPlacement)
#include "tst_windowplacement.moc"
