// SPDX-License-Identifier: GPL-3.0-or-later
// ravelon.ini as "Beenden" saves it: every section in one replacement of the file, all or
// nothing, and a failure that names the first section's key and why.

#include "base/Errors.h"
#include "common/ProfileTestSupport.h"
#include "profile/ProfileFile.h"
#include "settings/HallViewPlacement.h"
#include "settings/PlacementFile.h"
#include "settings/WindowPlacement.h"

#include <QTest>

#include <cerrno>

using namespace Qt::StringLiterals;
using namespace testsupport;
using ProfileFile::Step;

Q_DECLARE_METATYPE(Step)

namespace {

// The file as another run left it: every section, and one the clock does not know.
const QByteArray before = "[ravelon]\nLeft=40\nTop=30\nWidth=796\nHeight=567\nState=0\n"
                          "[Saalanzeige]\nOffen=0\nBildschirm=DP-2\n"
                          "[Turnierplan]\nAnker=1766570400000\n";

// A section of a kind that is still to come, as it would join the save.
PlacementSection planSection() {
    return {u"Anker"_s, {u"Turnierplan"_s, [](QByteArrayView) {
                             return PrivateProfile::Entries{{u"Anker"_s, u"1766574000000"_s}};
                         }}};
}

} // namespace

class TestPlacementFile : public QObject {
    Q_OBJECT

private slots:
    void init() {
        home_.emplace();
        file_ = home_->ravelonIni();
    }
    void cleanup() { home_.reset(); }

    void everySectionInOneReplacement() {
        QVERIFY(writeBytes(file_, before));
        int renames = 0;
        const ProfileFile::FaultOverride count([&](Step step, const QByteArray&) {
            renames += step == Step::Rename;
            return 0;
        });
        writePlacementFile({windowPlacementSection(320, 260, 796, 567, 0),
                            hallViewPlacementSection({true, u"HDMI-1"_s}), planSection()});
        QCOMPARE(renames, 1);
        QCOMPARE(readBytes(file_),
                 QByteArray("[ravelon]\nLeft=320\nTop=260\nWidth=796\nHeight=567\nState=0\n"
                            "[Saalanzeige]\nOffen=1\nBildschirm=HDMI-1\n"
                            "[Turnierplan]\nAnker=1766574000000\n"));
        QCOMPARE(listing(home_->config()), QStringList{u"ravelon.ini"_s});
    }

    void failedSaveNamesTheFirstKeyAndWhy_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("hallViewFirst");
        QTest::addColumn<Step>("step");
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("message"); // %1: the config folder
        const QString left = u"Konnte Daten für 'Left' nicht setzen: "_s;
        const QString offen = u"Konnte Daten für 'Offen' nicht setzen: "_s;
        QTest::newRow("full disk") << before << false << Step::Flush << ENOSPC
                                   << left + u"auf dem Datenträger ist kein Platz mehr"_s;
        QTest::newRow("read-only file system, the hall view first")
            << before << true << Step::Access << EROFS
            << offen + u"der Datenträger ist schreibgeschützt"_s;
        QTest::newRow("no permission on the folder")
            << before << false << Step::Rename << EPERM
            << left + u"keine Schreibberechtigung im Ordner %1"_s;
        QTest::newRow("odd-length UTF-16 file")
            << QByteArray(utf16le(u"[ravelon]\r\nLeft=40\r\n") + '\n') << false << Step::Write << 0
            << left + u"ravelon.ini endet mitten in einem UTF-16-Zeichen"_s;
    }

    void failedSaveNamesTheFirstKeyAndWhy() {
        QFETCH(QByteArray, file);
        QFETCH(bool, hallViewFirst);
        QFETCH(Step, step);
        QFETCH(int, error);
        QFETCH(QString, message);
        QVERIFY(writeBytes(file_, file));
        const ProfileFile::FaultOverride fault(
            [&](Step at, const QByteArray&) { return at == step ? error : 0; });
        QList<PlacementSection> sections = {windowPlacementSection(320, 260, 796, 567, 0),
                                            hallViewPlacementSection({true, u"HDMI-1"_s})};
        if (hallViewFirst)
            std::swap(sections[0], sections[1]);
        QString thrown;
        try {
            writePlacementFile(sections);
        } catch (const EFileError& e) {
            thrown = e.message();
        }
        QCOMPARE(thrown, message.replace(u"%1"_s, home_->config()));
        QCOMPARE(readBytes(file_), file);
        QCOMPARE(listing(home_->config()), QStringList{u"ravelon.ini"_s});
    }

private:
    std::optional<TempHome> home_;
    QString file_;
};

QTEST_GUILESS_MAIN(TestPlacementFile)
#include "tst_placementfile.moc"
