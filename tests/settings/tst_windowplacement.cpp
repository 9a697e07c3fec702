// SPDX-License-Identifier: GPL-3.0-or-later
// The window-state store in ravelon.ini: what is stored reads back, a value of another type
// names itself, an unreadable file gives nothing, an unwritable one fails with "Left".

#include "base/Errors.h"
#include "common/ProfileTestSupport.h"
#include "settings/WindowPlacement.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace testsupport;

class TestWindowPlacement : public QObject {
    Q_OBJECT

private slots:
    void init() {
        home_.emplace();
        file_ = home_->ravelonIni();
    }
    void cleanup() { home_.reset(); }

    void noFileGivesNothing() {
        const WindowPlacement p = readWindowPlacement();
        QVERIFY(!p.Left && !p.Top && !p.Width && !p.Height && !p.State);
    }

    void writesAllFiveInOrderAndReadsThemBack() {
        writeWindowPlacement(-1920, 110, 2147483647, -2147483647 - 1, 2);
        QCOMPARE(readBytes(file_), QByteArray("[ravelon]\r\nLeft=-1920\r\nTop=110\r\n"
                                              "Width=2147483647\r\nHeight=-2147483648\r\n"
                                              "State=2\r\n"));
        const WindowPlacement p = readWindowPlacement();
        QCOMPARE(p.Left, -1920);
        QCOMPARE(p.Top, 110);
        QCOMPARE(p.Width, 2147483647);
        QCOMPARE(p.Height, -2147483647 - 1);
        QCOMPARE(p.State, 2);

        writeWindowPlacement(200, 110, 300, 400, 0);
        QCOMPARE(readWindowPlacement().Left, 200);
    }

    void readsOnlyWhatExists() {
        QVERIFY(writeBytes(file_, "[RAVELON]\nleft = 5\nTop=\"+7\"\n[other]\nWidth=1\n"));
        const WindowPlacement p = readWindowPlacement();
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
            readWindowPlacement();
            QFAIL("no error");
        } catch (const EFileError& e) {
            QCOMPARE(e.message(), u"Ungültiger Datentyp für 'Width'"_s);
        }
    }

    void unreadableFileGivesNothingUnwritableFails() {
        QVERIFY(QDir().mkpath(file_));
        const WindowPlacement p = readWindowPlacement();
        QVERIFY(!p.Left && !p.State);
        try {
            writeWindowPlacement(1, 2, 3, 4, 0);
            QFAIL("no error");
        } catch (const EFileError& e) {
            QCOMPARE(
                e.message(),
                u"Konnte Daten für 'Left' nicht setzen: ravelon.ini ist keine gewöhnliche Datei"_s);
        }
        QVERIFY(QFileInfo(file_).isDir());
        QCOMPARE(listing(home_->config()), QStringList{u"ravelon.ini"_s});
    }

private:
    std::optional<TempHome> home_;
    QString file_;
};

QTEST_GUILESS_MAIN(TestWindowPlacement)
#include "tst_windowplacement.moc"
