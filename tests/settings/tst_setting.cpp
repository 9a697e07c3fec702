// SPDX-License-Identifier: GPL-3.0-or-later
// The settings in QUENZO.INI on real files: defaults, what each stored text reads as, round trips
// through a tournament program's own INI file, and saves that fail as a whole.

#include "base/Errors.h"
#include "common/ProfileTestSupport.h"
#include "profile/ProfileFile.h"
#include "settings/Setting.h"

#include <QFileInfo>
#include <QTest>

#include <cerrno>

#include <sys/stat.h>

using namespace Qt::StringLiterals;
using namespace testsupport;

Q_DECLARE_METATYPE(SettingTyp)

// What stands in the way of a save: made for real, or put into a step of the save (Injected).
enum class SaveFault {
    ReadOnlyDirectory,
    ReadOnlyFile,
    Directory,
    FullDisk,
    Unencodable,
    HalfUtf16Character,
    Injected,
};
Q_DECLARE_METATYPE(SaveFault)
Q_DECLARE_METATYPE(ProfileFile::Step)

namespace {

QByteArray fixture(const char* name) {
    return readBytes(QStringLiteral(VZ_SETTING_DATA "/") + QLatin1StringView(name));
}

bool operator==(const SettingTyp& a, const SettingTyp& b) {
    return a.PeriodeStd == b.PeriodeStd && a.PeriodeMin == b.PeriodeMin &&
           a.PeriodeSek == b.PeriodeSek && a.WarnungMin == b.WarnungMin &&
           a.WarnungSek == b.WarnungSek && a.PauseMin == b.PauseMin && a.PauseSek == b.PauseSek &&
           a.Alarmton == b.Alarmton && a.Countdown == b.Countdown;
}

// The nine keys in their order, as a first save writes them, with the values of `s`.
QByteArray firstWrite(const SettingTyp& s) {
    return "[QUENZO]\r\nUhr, Countdown=" + QByteArray(s.Countdown ? "1" : "0") +
           "\r\nUhr, PeriodeStd=" + s.PeriodeStd.toUtf8() +
           "\r\nUhr, PeriodeMin=" + s.PeriodeMin.toUtf8() +
           "\r\nUhr, PeriodeSek=" + s.PeriodeSek.toUtf8() +
           "\r\nUhr, WarnungMin=" + s.WarnungMin.toUtf8() +
           "\r\nUhr, WarnungSek=" + s.WarnungSek.toUtf8() +
           "\r\nUhr, PauseMin=" + s.PauseMin.toUtf8() + "\r\nUhr, PauseSek=" + s.PauseSek.toUtf8() +
           "\r\nUhr, Alarmton=" + s.Alarmton.toUtf8() + "\r\n";
}

// A round of 7 minutes, pre-warning at 5, change pause 1, counting down.
SettingTyp example() {
    SettingTyp s = settingDefaults();
    s.Countdown = true;
    s.PeriodeStd = u"0"_s;
    s.PeriodeMin = u"7"_s;
    s.PeriodeSek = u"0"_s;
    s.WarnungMin = u"5"_s;
    s.WarnungSek = u"0"_s;
    s.PauseMin = u"1"_s;
    s.PauseSek = u"0"_s;
    return s;
}

ino_t inodeOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

} // namespace

class TestSetting : public QObject {
    Q_OBJECT

private slots:
    // Runs first: the global has its defaults before anything reads the file.
    void startsWithDefaults() {
        QVERIFY(Setting == settingDefaults());
        QCOMPARE(Setting.PeriodeMin, u"00"_s);
        QCOMPARE(Setting.Alarmton, u"c:\\quenzo\\ringin.wav"_s);
        QCOMPARE(Setting.Countdown, false);
    }

    void init() {
        home_.emplace();
        ini_ = home_->config() + u"/QUENZO.INI"_s;
    }
    void cleanup() { home_.reset(); }

    void location_data() {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("expected"); // relative to $HOME
        QTest::newRow("WINEPREFIX") << u"prefix"_s << u"/pfx/drive_c/windows/QUENZO.INI"_s;
        QTest::newRow("~/.wine") << u"homewine"_s << u"/.wine/drive_c/windows/QUENZO.INI"_s;
        QTest::newRow("neither") << u"none"_s << u"/config/QUENZO.INI"_s;
        QTest::newRow("quenzo.ini in other case") << u"lower"_s << u"/config/quenzo.ini"_s;
    }

    void location() {
        QFETCH(QString, setup);
        QFETCH(QString, expected);
        const QString home = home_->path();
        Setting = example();
        std::optional<QByteArray> prefix;
        if (setup == u"prefix") {
            QVERIFY(QDir().mkpath(home + u"/pfx/drive_c/windows"_s));
            prefix = QFile::encodeName(home + u"/pfx"_s);
        } else if (setup == u"homewine") {
            QVERIFY(QDir().mkpath(home + u"/.wine/drive_c/windows"_s));
        } else if (setup == u"lower") {
            QVERIFY(writeBytes(home + u"/config/quenzo.ini"_s, "[Quenzo]\nUhr, PauseMin=3\n"));
        }
        const ScopedEnv env("WINEPREFIX", prefix);

        QCOMPARE(SettingDatei(), home + expected);
        SettingSchreiben();
        QVERIFY(QFileInfo::exists(home + expected));
        SettingLesen();
        QVERIFY(Setting == example());
        // The one file is used, never a second one in another case beside it.
        const QString dir = QFileInfo(home + expected).path();
        QCOMPARE(listing(dir), QStringList{QFileInfo(expected).fileName()});
    }

    void reads_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<SettingTyp>("expected");

        const SettingTyp d = settingDefaults();
        const auto with = [&](auto change) {
            SettingTyp s = d;
            change(s);
            return s;
        };
        QTest::newRow("no file") << QByteArray() << d;
        QTest::newRow("no section") << QByteArray("[Turnier]\r\nUhr, PeriodeMin=7\r\n") << d;
        QTest::newRow("binary junk") << raw("\x00\xFF[\x01QUENZO\n=\x80\r\r\n\xFE]=x=\n\x1A") << d;
        QTest::newRow("first write") << firstWrite(example()) << example();
        QTest::newRow("texts stay texts")
            << QByteArray("[QUENZO]\nUhr, PeriodeMin=07\nUhr, PeriodeSek=\" 7\"\n"
                          "Uhr, PauseMin=abc\nUhr, WarnungMin=\n")
            << with([](SettingTyp& s) {
                   s.PeriodeMin = u"07"_s;
                   s.PeriodeSek = u" 7"_s;
                   s.PauseMin = u"abc"_s;
                   s.WarnungMin = u""_s;
               });
        QTest::newRow("keys in other case, later duplicates ignored")
            << QByteArray("[quenzo]\nUHR, PAUSEMIN=2\nuhr, pausemin=3\n[QUENZO]\n"
                          "Uhr, PauseSek=9\n")
            << with([](SettingTyp& s) { s.PauseMin = u"2"_s; });
        QTest::newRow("quoted path, no final line end")
            << QByteArray("[QUENZO]\nUhr, Alarmton=\"c:\\my sounds\\gong.wav\"")
            << with([](SettingTyp& s) { s.Alarmton = u"c:\\my sounds\\gong.wav"_s; });
        QTest::newRow("5000 characters cut to 2047")
            << QByteArray("[QUENZO]\nUhr, Alarmton=" + QByteArray(5000, 'a') + "\n")
            << with([](SettingTyp& s) { s.Alarmton = QString(2047, u'a'); });

        // Each key on its own missing: it alone takes its default.
        const QList<QByteArray> keys = firstWrite(example()).split('\n');
        for (qsizetype i = 1; i <= 9; ++i) {
            QByteArray file;
            for (qsizetype j = 0; j < keys.size(); ++j) {
                if (j != i && !keys[j].isEmpty())
                    file += keys[j] + '\n';
            }
            SettingTyp expected = example();
            const QByteArray key = keys[i].mid(5, keys[i].indexOf('=') - 5);
            const auto field = [&](const char* name) { return key == name; };
            if (field("Countdown"))
                expected.Countdown = false;
            else if (field("Alarmton"))
                expected.Alarmton = d.Alarmton;
            else if (field("PeriodeStd"))
                expected.PeriodeStd = d.PeriodeStd;
            else if (field("PeriodeMin"))
                expected.PeriodeMin = d.PeriodeMin;
            else if (field("PeriodeSek"))
                expected.PeriodeSek = d.PeriodeSek;
            else if (field("WarnungMin"))
                expected.WarnungMin = d.WarnungMin;
            else if (field("WarnungSek"))
                expected.WarnungSek = d.WarnungSek;
            else if (field("PauseMin"))
                expected.PauseMin = d.PauseMin;
            else if (field("PauseSek"))
                expected.PauseSek = d.PauseSek;
            QTest::newRow(("without " + key).constData()) << file << expected;
        }
    }

    void reads() {
        QFETCH(QByteArray, file);
        QFETCH(SettingTyp, expected);
        if (!file.isNull())
            QVERIFY(writeBytes(ini_, file));
        SettingLesen();
        QVERIFY(Setting == expected);
    }

    // "Uhr, Countdown" by the whole-number syntax; a text that does not read is false.
    void readsCountdown_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("expected");
        QTest::newRow("1") << QByteArray("1") << true;
        QTest::newRow("0") << QByteArray("0") << false;
        QTest::newRow("2") << QByteArray("2") << true;
        QTest::newRow("-1") << QByteArray("-1") << true;
        QTest::newRow("yes") << QByteArray("yes") << false;
        QTest::newRow("True") << QByteArray("True") << false;
        QTest::newRow("empty") << QByteArray("") << false;
        QTest::newRow("leading blank kept by quotes") << QByteArray("\" 1\"") << true;
        QTest::newRow("trailing blank kept by quotes") << QByteArray("\"1 \"") << false;
        QTest::newRow("0x1") << QByteArray("0x1") << true;
        QTest::newRow("$0") << QByteArray("$0") << false;
        QTest::newRow("$ alone") << QByteArray("$") << false;
        QTest::newRow("out of range") << QByteArray("2147483648") << false;
    }

    void readsCountdown() {
        QFETCH(QByteArray, value);
        QFETCH(bool, expected);
        QVERIFY(writeBytes(ini_, "[QUENZO]\r\nUhr, Countdown=" + value + "\r\n"));
        Setting.Countdown = !expected;
        SettingLesen();
        QCOMPARE(Setting.Countdown, expected);
    }

    void firstWriteHasTheKeysInOrder_data() {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("prefix");
        QTest::newRow("no file") << QByteArray() << QByteArray();
        QTest::newRow("no section, no final line end")
            << fixture("turnier_ohne_quenzo.ini") << fixture("turnier_ohne_quenzo.ini") + "\r\n";
    }

    void firstWriteHasTheKeysInOrder() {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, prefix);
        if (!before.isNull())
            QVERIFY(writeBytes(ini_, before));
        Setting = example();
        SettingSchreiben();
        QCOMPARE(readBytes(ini_), prefix + firstWrite(example()));
    }

    void roundTripLeavesTheFileAsItWas_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<SettingTyp>("expected");
        SettingTyp windows = example();
        windows.PeriodeSek = u"00"_s;
        windows.Alarmton = u"c:\\quenzo\\Glöckchen.wav"_s;
        QTest::newRow("Windows-1252, CRLF") << u"turnier_1252_crlf.ini"_s << windows;
        SettingTyp utf8 = settingDefaults();
        utf8.PeriodeMin = u"07"_s;
        utf8.Alarmton = u"/home/anna/Töne/gong.wav"_s;
        QTest::newRow("UTF-8 with BOM, LF") << u"turnier_utf8_lf.after.ini"_s << utf8;
    }

    void roundTripLeavesTheFileAsItWas() {
        QFETCH(QString, name);
        QFETCH(SettingTyp, expected);
        const QByteArray original = fixture(name.toLatin1().constData());
        QVERIFY(!original.isEmpty());
        QVERIFY(writeBytes(ini_, original));
        const ino_t inode = inodeOf(ini_);
        SettingLesen();
        QVERIFY(Setting == expected);
        SettingSchreiben();
        QCOMPARE(readBytes(ini_), original);
        QCOMPARE(inodeOf(ini_), inode);
    }

    void changedValuesChangeOnlyThemselves() {
        const QByteArray original = fixture("turnier_1252_crlf.ini");
        QVERIFY(writeBytes(ini_, original));
        SettingLesen();
        Setting.Countdown = false;
        Setting.PeriodeMin = u"9"_s;
        Setting.WarnungSek = u""_s; // the operator emptied the field
        Setting.Alarmton = u"c:\\quenzo\\Gong für Säle.wav"_s;
        SettingSchreiben();

        QByteArray expected = original;
        expected.replace("Uhr, Countdown=1\r\n", "Uhr, Countdown=0\r\n")
            .replace("Uhr, PeriodeMin = 7\r\n", "Uhr, PeriodeMin = 9\r\n")
            .replace("Uhr, WarnungSek=0\r\n", "Uhr, WarnungSek=\r\n")
            .replace("Gl\xF6"
                     "ckchen.wav",
                     "Gong f\xFCr S\xE4le.wav");
        QCOMPARE(readBytes(ini_), expected);
        const SettingTyp saved = Setting;
        Setting = settingDefaults();
        SettingLesen();
        QVERIFY(Setting == saved);
    }

    void missingKeysJoinTheSection() {
        QVERIFY(writeBytes(ini_, fixture("turnier_utf8_lf.ini")));
        SettingLesen();
        QCOMPARE(Setting.Countdown, false);
        QCOMPARE(Setting.PeriodeMin, u"07"_s);
        QCOMPARE(Setting.Alarmton, u"/home/anna/Töne/gong.wav"_s);
        SettingSchreiben();
        QCOMPARE(readBytes(ini_), fixture("turnier_utf8_lf.after.ini"));
    }

    // The tournament program may write the file while the clock runs.
    void keysWrittenMeanwhileSurvive() {
        QVERIFY(writeBytes(ini_, fixture("turnier_1252_crlf.ini")));
        SettingLesen();
        QByteArray changed = readBytes(ini_);
        changed.replace("Tische=14\r\n", "Tische=15\r\nRunde=3\r\n").append("[Neu]\r\nx=1\r\n");
        QVERIFY(writeBytes(ini_, changed));
        Setting.PauseMin = u"2"_s;
        SettingSchreiben();
        QCOMPARE(readBytes(ini_),
                 QByteArray(changed).replace("Uhr, PauseMin=1", "Uhr, PauseMin=2"));
    }

    // Settings written only where the file lacks them, and it lacks none: nothing is written, so
    // nothing can fail, not even with a file that could not take a write.
    void nothingToWriteLeavesAnyFileAlone_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("readOnly");
        const QString nine = u"[QUENZO]\r\nUhr, Countdown=0\r\nUhr, PeriodeStd=0\r\n"
                             u"Uhr, PeriodeMin=7\r\nUhr, PeriodeSek=0\r\nUhr, WarnungMin=5\r\n"
                             u"Uhr, WarnungSek=0\r\nUhr, PauseMin=1\r\nUhr, PauseSek=0\r\n"
                             u"Uhr, Alarmton=/srv/gong.wav\r\n"_s;
        QTest::newRow("read-only") << nine.toLatin1() << true;
        QTest::newRow("UTF-16 that ends in half a character") << utf16le(nine) + '\r' << false;
    }

    // A file the user may not read, with nothing changed, is left alone and the close goes on;
    // with a change the save is refused and names why. Root reads every file: skipped there.
    void unreadableFileClosesWithNothingChanged() {
        if (geteuid() == 0)
            QSKIP("root reads a file of mode 0000");
        const QByteArray file = "[QUENZO]\r\nUhr, PeriodeMin=9\r\n";
        QVERIFY(writeBytes(ini_, file));
        QVERIFY(::chmod(QFile::encodeName(ini_).constData(), 0) == 0);
        SettingLesen();
        try {
            SettingSchreiben(SettingSet(), SettingSet::all());
        } catch (const EFileError& e) {
            QFAIL(qPrintable(e.message()));
        }
        Setting.PeriodeMin = u"5"_s;
        QVERIFY_THROWS_EXCEPTION(
            EFileError,
            SettingSchreiben(SettingSet().insert(SettingName::PeriodeMin), SettingSet::all()));
        QVERIFY(::chmod(QFile::encodeName(ini_).constData(), 0644) == 0);
        QCOMPARE(readBytes(ini_), file);
    }

    void nothingToWriteLeavesAnyFileAlone() {
        QFETCH(QByteArray, file);
        QFETCH(bool, readOnly);
        QVERIFY(writeBytes(ini_, file));
        if (readOnly)
            QVERIFY(::chmod(QFile::encodeName(ini_).constData(), 0444) == 0);
        SettingLesen();
        QCOMPARE(Setting.PeriodeMin, u"7"_s);
        try {
            SettingSchreiben(SettingSet(), SettingSet::all());
        } catch (const EFileError& e) {
            QFAIL(qPrintable(e.message()));
        }
        QCOMPARE(readBytes(ini_), file);
    }

    // The message names why, after the text the operator knows; %1 is the file's folder.
    void failedSaveLeavesTheFile_data() {
        using ProfileFile::Step;
        QTest::addColumn<SaveFault>("fault");
        QTest::addColumn<Step>("step"); // where an Injected fault strikes, with `error`
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("message");
        const QString cannot = u"nach QUENZO.INI kann nicht geschrieben werden: "_s;
        const auto row = [](const char* name, SaveFault fault, const QString& message,
                            Step step = Step::Write, int error = 0) {
            QTest::newRow(name) << fault << step << error << message;
        };
        row("read-only directory", SaveFault::ReadOnlyDirectory,
            cannot + u"keine Schreibberechtigung im Ordner %1"_s);
        row("read-only file", SaveFault::ReadOnlyFile,
            cannot + u"die Datei ist schreibgeschützt"_s);
        row("directory in its place", SaveFault::Directory, cannot + u"keine gewöhnliche Datei"_s);
        row("full disk", SaveFault::FullDisk,
            cannot + u"auf dem Datenträger ist kein Platz mehr"_s);
        row("a letter outside Windows-1252", SaveFault::Unencodable,
            cannot +
                u"ein Wert enthält ein Zeichen, das die Kodierung der Datei nicht darstellen kann"_s);
        row("odd-length UTF-16 file", SaveFault::HalfUtf16Character,
            cannot + u"die Datei endet mitten in einem UTF-16-Zeichen"_s);
        // What needs a full or read-only disk, or a user whom permissions stop, also as root.
        row("full disk, at the write", SaveFault::Injected,
            cannot + u"auf dem Datenträger ist kein Platz mehr"_s, Step::Write, ENOSPC);
        row("read-only file system", SaveFault::Injected,
            cannot + u"der Datenträger ist schreibgeschützt"_s, Step::Access, EROFS);
        row("no permission on the folder", SaveFault::Injected,
            cannot + u"keine Schreibberechtigung im Ordner %1"_s, Step::CreateTemporary, EACCES);
    }

    void failedSaveLeavesTheFile() {
        QFETCH(SaveFault, fault);
        QFETCH(ProfileFile::Step, step);
        QFETCH(int, error);
        QFETCH(QString, message);
        Setting = example();
        // A file without write permission is refused for root too; a directory's is not.
        if (fault == SaveFault::ReadOnlyDirectory && geteuid() == 0)
            QSKIP("root writes where others cannot");
        std::optional<SmallTmpfs> disk;
        std::optional<ScopedEnv> config;
        if (fault == SaveFault::FullDisk) {
            disk.emplace();
            if (!disk->mounted())
                QSKIP("cannot mount a tmpfs here");
            config.emplace("XDG_CONFIG_HOME", QFile::encodeName(disk->path()));
            ini_ = disk->path() + u"/QUENZO.INI"_s;
        }
        const QString dir = QFileInfo(ini_).path();
        message.replace(u"%1"_s, dir);
        const QByteArray original = fault == SaveFault::HalfUtf16Character
                                        ? utf16le(u"[QUENZO]\r\nUhr, PeriodeMin=7\r\n") + '\r'
                                        : fixture("turnier_1252_crlf.ini");
        const ProfileFile::FaultOverride injected(
            [&](ProfileFile::Step at, const QByteArray&) { return at == step ? error : 0; });
        if (fault == SaveFault::Directory)
            QVERIFY(QDir().mkpath(ini_));
        else
            QVERIFY(writeBytes(ini_, original));
        if (fault == SaveFault::FullDisk)
            disk->fill();
        const QByteArray dirName = QFile::encodeName(dir);
        if (fault == SaveFault::ReadOnlyDirectory)
            QVERIFY(::chmod(dirName.constData(), 0555) == 0);
        if (fault == SaveFault::ReadOnlyFile)
            QVERIFY(::chmod(QFile::encodeName(ini_).constData(), 0444) == 0);
        const QStringList before = listing(dir);

        Setting.PeriodeMin = u"8"_s;
        Setting.Alarmton = fault == SaveFault::Unencodable
                               ? u"c:\\quenzo\\zvonček.wav"_s
                               : QString(2000, u'x'); // more than the last free byte
        QString thrown;
        try {
            SettingSchreiben();
        } catch (const EFileError& e) {
            thrown = e.message();
        }
        ::chmod(dirName.constData(), 0755);
        QCOMPARE(thrown, message);
        QCOMPARE(listing(dir), before);
        if (fault != SaveFault::Directory)
            QCOMPARE(readBytes(ini_), original);
        struct stat st {};
        if (fault == SaveFault::ReadOnlyFile &&
            ::stat(QFile::encodeName(ini_).constData(), &st) == 0)
            QCOMPARE(st.st_mode & 07777, mode_t(0444));
    }

private:
    std::optional<TempHome> home_;
    QString ini_;
};

QTEST_GUILESS_MAIN(TestSetting)
#include "tst_setting.moc"
