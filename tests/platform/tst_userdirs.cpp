// Where the clock's files live: the Windows directory of a Wine prefix or the config directory,
// names matched ignoring case, and DOS paths looked up through the prefix's drive links.

#include "platform/ProfileTestSupport.h"
#include "platform/UserDirs.h"

#include <QFileInfo>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace testsupport;

class TestUserDirs : public QObject {
    Q_OBJECT

private slots:
    void init() { home_.emplace(); }
    void cleanup() { home_.reset(); }

    // Which directory wins; "prefix", "homewine", "config" name the candidates.
    void windowsDirectory_data() {
        QTest::addColumn<bool>("prefixSet");
        QTest::addColumn<bool>("prefixHasWindows");
        QTest::addColumn<bool>("homeWine");
        QTest::addColumn<QString>("expected");
        QTest::newRow("WINEPREFIX") << true << true << false << u"prefix"_s;
        QTest::newRow("WINEPREFIX before ~/.wine") << true << true << true << u"prefix"_s;
        QTest::newRow("WINEPREFIX without windows, ~/.wine")
            << true << false << true << u"homewine"_s;
        QTest::newRow("~/.wine") << false << false << true << u"homewine"_s;
        QTest::newRow("WINEPREFIX without windows, no ~/.wine")
            << true << false << false << u"config"_s;
        QTest::newRow("neither") << false << false << false << u"config"_s;
    }

    void windowsDirectory() {
        QFETCH(bool, prefixSet);
        QFETCH(bool, prefixHasWindows);
        QFETCH(bool, homeWine);
        QFETCH(QString, expected);
        const QString prefix = home_->path() + u"/prefix"_s;
        const QString homewine = home_->path() + u"/.wine"_s;
        QVERIFY(QDir().mkpath(prefix + (prefixHasWindows ? u"/drive_c/windows"_s : u""_s)));
        if (homeWine)
            QVERIFY(QDir().mkpath(homewine + u"/drive_c/windows"_s));
        const ScopedEnv env("WINEPREFIX",
                            prefixSet ? std::optional(QFile::encodeName(prefix)) : std::nullopt);

        const QString dir = WindowsDirectory();
        if (expected == u"prefix")
            QCOMPARE(dir, prefix + u"/drive_c/windows"_s);
        else if (expected == u"homewine")
            QCOMPARE(dir, homewine + u"/drive_c/windows"_s);
        else
            QCOMPARE(dir, home_->config());
        QVERIFY(QFileInfo(dir).isDir());
    }

    void configDirectory_data() {
        QTest::addColumn<std::optional<QByteArray>>("xdg");
        QTest::addColumn<QString>("expected"); // relative to $HOME
        QTest::newRow("XDG_CONFIG_HOME, created when missing")
            << std::optional<QByteArray>("@/a/b/") << u"/a/b"_s;
        QTest::newRow("unset") << std::optional<QByteArray>() << u"/.config"_s;
        QTest::newRow("empty") << std::optional<QByteArray>("") << u"/.config"_s;
        QTest::newRow("relative is ignored") << std::optional<QByteArray>("rel") << u"/.config"_s;
    }

    void configDirectory() {
        QFETCH(std::optional<QByteArray>, xdg);
        QFETCH(QString, expected);
        if (xdg)
            xdg->replace('@', QFile::encodeName(home_->path()));
        const ScopedEnv env("XDG_CONFIG_HOME", xdg);
        QCOMPARE(ConfigDirectory(), home_->path() + expected);
        QVERIFY(QFileInfo(home_->path() + expected).isDir());
    }

    void fileIgnoringCase_data() {
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QString>("expected");
        QTest::newRow("none") << QStringList{} << u"QUENZO.INI"_s;
        QTest::newRow("exact") << QStringList{u"QUENZO.INI"_s} << u"QUENZO.INI"_s;
        QTest::newRow("other case") << QStringList{u"quenzo.ini"_s} << u"quenzo.ini"_s;
        QTest::newRow("exact before other case")
            << QStringList{u"Quenzo.ini"_s, u"QUENZO.INI"_s} << u"QUENZO.INI"_s;
        QTest::newRow("similar name is not it") << QStringList{u"quenzo.ini~"_s} << u"QUENZO.INI"_s;
    }

    void fileIgnoringCase() {
        QFETCH(QStringList, present);
        QFETCH(QString, expected);
        const QString dir = home_->path();
        for (const QString& name : present)
            QVERIFY(writeBytes(dir + u'/' + name, "x"));
        QCOMPARE(FileIgnoringCase(dir, u"QUENZO.INI"_s), dir + u'/' + expected);
    }

    // The prefix holds drive_c/Quenzo/RingIn.WAV behind dosdevices/c:; expected is relative to
    // the prefix, "=" for the path unchanged.
    void resolveDosPath_data() {
        QTest::addColumn<QString>("prefixKind");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        const QString found = u"dosdevices/c:/Quenzo/RingIn.WAV"_s;
        QTest::newRow("backslashes, other case")
            << u"env"_s << u"c:\\quenzo\\ringin.wav"_s << found;
        QTest::newRow("slashes, upper drive") << u"env"_s << u"C:/QUENZO//RINGIN.WAV"_s << found;
        QTest::newRow("through ~/.wine") << u"home"_s << u"c:\\quenzo\\ringin.wav"_s << found;
        QTest::newRow("missing file keeps its rest")
            << u"env"_s << u"c:\\QUENZO\\Sub\\gong.wav"_s << u"dosdevices/c:/Quenzo/Sub/gong.wav"_s;
        QTest::newRow("drive without link") << u"env"_s << u"d:\\x.wav"_s << u"="_s;
        QTest::newRow("not a DOS path") << u"env"_s << u"/usr/share/ringin.wav"_s << u"="_s;
        QTest::newRow("bare name") << u"env"_s << u"ringin.wav"_s << u"="_s;
        QTest::newRow("no prefix") << u"none"_s << u"c:\\quenzo\\ringin.wav"_s << u"="_s;
    }

    void resolveDosPath() {
        QFETCH(QString, prefixKind);
        QFETCH(QString, path);
        QFETCH(QString, expected);
        const QString prefix = home_->path() + (prefixKind == u"home" ? u"/.wine"_s : u"/prefix"_s);
        QVERIFY(writeBytes(prefix + u"/drive_c/Quenzo/RingIn.WAV"_s, "RIFF"));
        QVERIFY(QDir().mkpath(prefix + u"/dosdevices"_s));
        QVERIFY(QFile::link(u"../drive_c"_s, prefix + u"/dosdevices/c:"_s));
        const ScopedEnv env("WINEPREFIX", prefixKind == u"env"
                                              ? std::optional(QFile::encodeName(prefix))
                                              : std::nullopt);
        if (prefixKind == u"none")
            QVERIFY(QDir(prefix).removeRecursively());

        QCOMPARE(ResolveDosPath(path), expected == u"=" ? path : prefix + u'/' + expected);
    }

private:
    std::optional<TempHome> home_;
};

QTEST_GUILESS_MAIN(TestUserDirs)
#include "tst_userdirs.moc"
