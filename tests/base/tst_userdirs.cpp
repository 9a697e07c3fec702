// SPDX-License-Identifier: GPL-3.0-or-later
// Where the clock's files live: the Windows directory of a Wine prefix or the config directory,
// names matched ignoring case, and DOS paths looked up through the prefix's drive links.

#include "base/UserDirs.h"
#include "common/ProfileTestSupport.h"

#include <QFileInfo>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace testsupport;

namespace {
// Where the Wine prefix is: named by WINEPREFIX, the default ~/.wine, or none at all.
enum class Prefix { Exported, HomeWine, Missing };
} // namespace
Q_DECLARE_METATYPE(Prefix)

class TestUserDirs : public QObject {
    Q_OBJECT

private slots:
    void init() { home_.emplace(); }
    void cleanup() { home_.reset(); }

    // Which directory wins: the prefix's windows directory, ~/.wine's, or the config
    // directory; expected is relative to the home.
    void findsTheWindowsDirectory_data() {
        QTest::addColumn<bool>("prefixSet");
        QTest::addColumn<bool>("prefixHasWindows");
        QTest::addColumn<bool>("homeWine");
        QTest::addColumn<QString>("expected");
        const QString prefix = u"prefix/drive_c/windows"_s;
        const QString homeWine = u".wine/drive_c/windows"_s;
        const QString config = u"config"_s;
        QTest::newRow("WINEPREFIX") << true << true << false << prefix;
        QTest::newRow("WINEPREFIX before ~/.wine") << true << true << true << prefix;
        QTest::newRow("WINEPREFIX without windows, ~/.wine") << true << false << true << homeWine;
        QTest::newRow("~/.wine") << false << false << true << homeWine;
        QTest::newRow("WINEPREFIX without windows, no ~/.wine") << true << false << false << config;
        QTest::newRow("neither") << false << false << false << config;
    }

    void findsTheWindowsDirectory() {
        QFETCH(bool, prefixSet);
        QFETCH(bool, prefixHasWindows);
        QFETCH(bool, homeWine);
        QFETCH(QString, expected);
        const QString prefix = home_->path() + u"/prefix"_s;
        QVERIFY(QDir().mkpath(prefix + (prefixHasWindows ? u"/drive_c/windows"_s : u""_s)));
        if (homeWine)
            QVERIFY(QDir().mkpath(home_->path() + u"/.wine/drive_c/windows"_s));
        const ScopedEnv env("WINEPREFIX",
                            prefixSet ? std::optional(QFile::encodeName(prefix)) : std::nullopt);

        const QString dir = windowsDirectory();
        QCOMPARE(dir, home_->path() + u'/' + expected);
        QVERIFY(QFileInfo(dir).isDir());
    }

    void findsTheConfigDirectory_data() {
        QTest::addColumn<std::optional<QByteArray>>("xdg");
        QTest::addColumn<QString>("expected"); // relative to $HOME
        QTest::newRow("XDG_CONFIG_HOME, created when missing")
            << std::optional<QByteArray>("@/a/b/") << u"/a/b"_s;
        QTest::newRow("unset") << std::optional<QByteArray>() << u"/.config"_s;
        QTest::newRow("empty") << std::optional<QByteArray>("") << u"/.config"_s;
        QTest::newRow("relative is ignored") << std::optional<QByteArray>("rel") << u"/.config"_s;
    }

    void findsTheConfigDirectory() {
        QFETCH(std::optional<QByteArray>, xdg);
        QFETCH(QString, expected);
        if (xdg)
            xdg->replace('@', QFile::encodeName(home_->path()));
        const ScopedEnv env("XDG_CONFIG_HOME", xdg);
        QCOMPARE(configDirectory(), home_->path() + expected);
        QVERIFY(QFileInfo(home_->path() + expected).isDir());
    }

    void findsTheFileIgnoringCase_data() {
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QString>("expected");
        QTest::newRow("none") << QStringList{} << u"QUENZO.INI"_s;
        QTest::newRow("exact") << QStringList{u"QUENZO.INI"_s} << u"QUENZO.INI"_s;
        QTest::newRow("other case") << QStringList{u"quenzo.ini"_s} << u"quenzo.ini"_s;
        QTest::newRow("exact before other case")
            << QStringList{u"Quenzo.ini"_s, u"QUENZO.INI"_s} << u"QUENZO.INI"_s;
        QTest::newRow("similar name is not it") << QStringList{u"quenzo.ini~"_s} << u"QUENZO.INI"_s;
    }

    void findsTheFileIgnoringCase() {
        QFETCH(QStringList, present);
        QFETCH(QString, expected);
        const QString dir = home_->path();
        for (const QString& name : present)
            QVERIFY(writeBytes(dir + u'/' + name, "x"));
        QCOMPARE(fileIgnoringCase(dir, u"QUENZO.INI"_s), dir + u'/' + expected);
    }

    // The prefix holds drive_c/Quenzo/RingIn.WAV behind dosdevices/c:; expected is relative to
    // the prefix, nullopt for the path unchanged.
    void resolvesDosPaths_data() {
        QTest::addColumn<Prefix>("prefix");
        QTest::addColumn<QString>("path");
        QTest::addColumn<std::optional<QString>>("expected");
        const std::optional<QString> found = u"dosdevices/c:/Quenzo/RingIn.WAV"_s;
        const std::optional<QString> unchanged;
        QTest::newRow("backslashes, other case")
            << Prefix::Exported << u"c:\\quenzo\\ringin.wav"_s << found;
        QTest::newRow("slashes, upper drive")
            << Prefix::Exported << u"C:/QUENZO//RINGIN.WAV"_s << found;
        QTest::newRow("through ~/.wine")
            << Prefix::HomeWine << u"c:\\quenzo\\ringin.wav"_s << found;
        QTest::newRow("missing file keeps its rest")
            << Prefix::Exported << u"c:\\QUENZO\\Sub\\gong.wav"_s
            << std::optional(u"dosdevices/c:/Quenzo/Sub/gong.wav"_s);
        QTest::newRow("drive without link") << Prefix::Exported << u"d:\\x.wav"_s << unchanged;
        QTest::newRow("not a DOS path")
            << Prefix::Exported << u"/usr/share/ringin.wav"_s << unchanged;
        QTest::newRow("bare name") << Prefix::Exported << u"ringin.wav"_s << unchanged;
        QTest::newRow("no prefix") << Prefix::Missing << u"c:\\quenzo\\ringin.wav"_s << unchanged;
    }

    void resolvesDosPaths() {
        QFETCH(Prefix, prefix);
        QFETCH(QString, path);
        QFETCH(std::optional<QString>, expected);
        const QString dir =
            home_->path() + (prefix == Prefix::HomeWine ? u"/.wine"_s : u"/prefix"_s);
        QVERIFY(writeBytes(dir + u"/drive_c/Quenzo/RingIn.WAV"_s, "RIFF"));
        QVERIFY(QDir().mkpath(dir + u"/dosdevices"_s));
        QVERIFY(QFile::link(u"../drive_c"_s, dir + u"/dosdevices/c:"_s));
        const ScopedEnv env("WINEPREFIX", prefix == Prefix::Exported
                                              ? std::optional(QFile::encodeName(dir))
                                              : std::nullopt);
        if (prefix == Prefix::Missing)
            QVERIFY(QDir(dir).removeRecursively());

        QCOMPARE(resolveDosPath(path), expected ? dir + u'/' + *expected : path);
    }

private:
    std::optional<TempHome> home_;
};

QTEST_GUILESS_MAIN(TestUserDirs)
#include "tst_userdirs.moc"
