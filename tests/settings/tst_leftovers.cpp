// SPDX-License-Identifier: GPL-3.0-or-later
// A save killed in its middle leaves its temporary file beside QUENZO.INI or ravelon.ini; the
// next start or save removes it. The save is a child process of the test's own, killed by its
// PID while it writes.

#include "common/ProfileTestSupport.h"
#include "settings/Setting.h"
#include "settings/WindowPlacement.h"

#include <QProcess>
#include <QTest>

#include <csignal>

using namespace Qt::StringLiterals;
using namespace testsupport;

namespace {
enum class File { Settings, Placement };
enum class Then { Start, Save };
} // namespace

Q_DECLARE_METATYPE(File)
Q_DECLARE_METATYPE(Then)

class TestLeftovers : public QObject {
    Q_OBJECT

private slots:
    void init() { home_.emplace(); }
    void cleanup() { home_.reset(); }

    void killedSaveLeavesNothingAfterTheNext_data() {
        QTest::addColumn<File>("file");
        QTest::addColumn<QByteArray>("before"); // null: no file at the kill
        QTest::addColumn<Then>("then");
        const QByteArray settings = "[Turnier]\r\nRunde=3\r\n[QUENZO]\r\nUhr, PauseSek=0\r\n";
        const QByteArray placement = "[ravelon]\r\nLeft=40\r\nTop=30\r\n";
        QTest::newRow("QUENZO.INI, then a start") << File::Settings << settings << Then::Start;
        QTest::newRow("QUENZO.INI, then a save") << File::Settings << settings << Then::Save;
        QTest::newRow("a new QUENZO.INI, then a start")
            << File::Settings << QByteArray() << Then::Start;
        QTest::newRow("ravelon.ini, then a start") << File::Placement << placement << Then::Start;
        QTest::newRow("ravelon.ini, then a save") << File::Placement << placement << Then::Save;
    }

    void killedSaveLeavesNothingAfterTheNext() {
        QFETCH(File, file);
        QFETCH(QByteArray, before);
        QFETCH(Then, then);
        const QString name = file == File::Settings ? u"QUENZO.INI"_s : u"ravelon.ini"_s;
        const QString path = home_->config() + u'/' + name;
        QVERIFY(QDir().mkpath(home_->config()));
        if (!before.isNull())
            QVERIFY(writeBytes(path, before));
        const QStringList alone = before.isNull() ? QStringList() : QStringList{name};

        QProcess save;
        save.start(QStringLiteral(VZ_KILLED_SAVE),
                   {path, file == File::Settings ? u"QUENZO"_s : u"ravelon"_s});
        QVERIFY(save.waitForStarted());
        while (!save.canReadLine())
            QVERIFY2(save.waitForReadyRead(20'000), "the save never began to write");
        QCOMPARE(save.readLine(), QByteArray("writing\n"));
        QCOMPARE(::kill(pid_t(save.processId()), SIGKILL), 0);
        QVERIFY(save.waitForFinished());
        QCOMPARE(save.exitStatus(), QProcess::CrashExit);
        const QStringList left = listing(home_->config());
        QCOMPARE(left.size(), alone.size() + 1);
        QVERIFY2(left.filter(u".tmp"_s).size() == 1, qPrintable(left.join(u' ')));

        if (then == Then::Start) {
            if (file == File::Settings)
                SettingLesen();
            else
                (void)readWindowPlacement();
            QCOMPARE(readBytes(path), before);
            QCOMPARE(listing(home_->config()), alone);
        } else {
            if (file == File::Settings)
                SettingSchreiben(SettingSet().insert(SettingName::PauseSek));
            else
                writeWindowPlacement(1, 2, 3, 4, 0);
            QCOMPARE(listing(home_->config()), QStringList{name});
        }
    }

private:
    std::optional<TempHome> home_;
};

QTEST_GUILESS_MAIN(TestLeftovers)
#include "tst_leftovers.moc"
