// SPDX-License-Identifier: GPL-3.0-or-later
// The browser view's section of ravelon.ini: what reads as a port and what does not (one message,
// the default, the stored text kept), "Offen" as a number, and a save that joins the others
// only when there is something of the view to keep.

#include "common/ProfileTestSupport.h"
#include "settings/NetViewSettings.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace testsupport;

class TestNetViewSettings : public QObject {
    Q_OBJECT

private slots:
    void init() {
        home_.emplace();
        file_ = home_->ravelonIni();
    }
    void cleanup() { home_.reset(); }

    void reads_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("offen");
        QTest::addColumn<int>("port");
        QTest::addColumn<bool>("message");
        QTest::newRow("no file") << QByteArray() << false << 8080 << false;
        QTest::newRow("on, 8081") << QByteArray("[Netzanzeige]\nOffen=1\nPort=8081\n") << true
                                  << 8081 << false;
        QTest::newRow("quoted, blanks")
            << QByteArray("[netzanzeige]\n Offen = 1 \nPort=\"80\"\n") << true << 80 << false;
        QTest::newRow("65535") << QByteArray("[Netzanzeige]\nPort=65535\n") << false << 65535
                               << false;
        QTest::newRow("Offen junk")
            << QByteArray("[Netzanzeige]\nOffen=ja\n") << false << 8080 << false;
        QTest::newRow("Offen 2") << QByteArray("[Netzanzeige]\nOffen=2\n") << true << 8080 << false;
        for (const char* bad : {"achtzig", "99999", "65536", "0", "-1", "+80", "0x50", "80 80", ""})
            QTest::newRow(qPrintable(u"port '%1'"_s.arg(QLatin1StringView(bad))))
                << "[Netzanzeige]\nOffen=1\nPort=" + QByteArray(bad) + "\n"
                << true << 8080 << true;
    }
    void reads() {
        QFETCH(QByteArray, file);
        if (!file.isEmpty())
            QVERIFY(writeBytes(file_, file));
        const NetViewSettingsRead r = readNetViewSettings();
        QTEST(r.settings.Offen, "offen");
        QTEST(int(r.settings.Port), "port");
        QFETCH(bool, message);
        QCOMPARE(r.message.has_value(), message);
        QCOMPARE(r.settings.portKept, message);
        if (message) {
            QVERIFY2(r.message->contains(u"8080"_s), qPrintable(*r.message));
            QVERIFY2(r.message->contains(u"Netzanzeige"_s), qPrintable(*r.message));
        }
    }

    void savedOnlyWhenThereIsSomethingToKeep() {
        QVERIFY(!netViewSection({}));
        QVERIFY(writeBytes(file_, "[ravelon]\nLeft=1\n"));
        NetViewSettings on;
        on.Offen = true;
        on.Port = 9000;
        writePlacementFile({*netViewSection(on)});
        QCOMPARE(readBytes(file_),
                 QByteArray("[ravelon]\nLeft=1\n[Netzanzeige]\nOffen=1\nPort=9000\n"));
        // Turned off again: stored, so written, back to the defaults.
        NetViewSettings off = readNetViewSettings().settings;
        off.Offen = false;
        off.Port = DefaultNetViewPort;
        writePlacementFile({*netViewSection(off)});
        QCOMPARE(readBytes(file_),
                 QByteArray("[ravelon]\nLeft=1\n[Netzanzeige]\nOffen=0\nPort=8080\n"));
        // A port that did not read stays as the operator wrote it.
        QVERIFY(writeBytes(file_, "[Netzanzeige]\nOffen=0\nPort=808O\n"));
        NetViewSettings kept = readNetViewSettings().settings;
        kept.Offen = true;
        writePlacementFile({*netViewSection(kept)});
        QCOMPARE(readBytes(file_), QByteArray("[Netzanzeige]\nOffen=1\nPort=808O\n"));
    }

private:
    std::optional<TempHome> home_;
    QString file_;
};

QTEST_GUILESS_MAIN(TestNetViewSettings)
#include "tst_netviewsettings.moc"
