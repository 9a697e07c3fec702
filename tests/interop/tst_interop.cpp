// SPDX-License-Identifier: GPL-3.0-or-later
// The INI module beside the partner's own reading and writing: a small Windows program calls
// GetPrivateProfileStringA / WritePrivateProfileStringA under Wine on the same files. For each
// case one side writes (or neither), then both read the key, and both must read the same.

#include "common/ProfileTestSupport.h"
#include "profile/PrivateProfile.h"
#include "profile/ProfileEncoding.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <optional>

using namespace Qt::StringLiterals;
using namespace testsupport;

namespace {

const QString Default = u"<default>"_s;

enum class Writer { None, Clock, Windows };

QByteArray ansi(const QString& text) {
    return PrivateProfile::encode(text, PrivateProfile::Encoding::Windows1252).value();
}

QString fromAnsi(const QByteArray& bytes) {
    return PrivateProfile::decode(bytes, PrivateProfile::Encoding::Windows1252);
}

// How a value shows in a log line: control characters as \xNN.
QString shown(const QString& text) {
    QString out;
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() < 0xA0))
            out += u"\\x"_s + QString::number(c.unicode(), 16).rightJustified(2, u'0');
        else
            out += c;
    }
    return u'"' + out + u'"';
}

bool found(const char* path) {
    const QString p = QString::fromLocal8Bit(path);
    return !p.isEmpty() && !p.endsWith(u"NOTFOUND"_s) && QFileInfo(p).isExecutable();
}

} // namespace

Q_DECLARE_METATYPE(Writer)

class TestInterop : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        if (!found(PROFILE_PROBE) || !found(WINE64) || !found(WINESERVER))
            QSKIP("needs wine64 and g++-mingw-w64-x86-64 (scripts/setup --test)");
        QVERIFY(dir_.isValid());
        // Wine keeps everything in the private prefix and the private home: nothing of it
        // reaches the user's files, a display or another test run's Wine.
        env_ = QProcessEnvironment::systemEnvironment();
        env_.insert(u"WINEPREFIX"_s, dir_.path() + u"/prefix"_s);
        env_.insert(u"WINEDEBUG"_s, u"-all"_s);
        env_.insert(u"WINEDLLOVERRIDES"_s, u"winemenubuilder.exe,mscoree,mshtml=d"_s);
        env_.insert(u"HOME"_s, dir_.path());
        env_.insert(u"XDG_CONFIG_HOME"_s, dir_.path() + u"/config"_s);
        env_.insert(u"XDG_DATA_HOME"_s, dir_.path() + u"/data"_s);
        env_.insert(u"XDG_CACHE_HOME"_s, dir_.path() + u"/cache"_s);
        // A German Windows: the ANSI code page is Windows-1252.
        env_.insert(u"LC_ALL"_s, u"de_DE.UTF-8"_s);
        env_.remove(u"DISPLAY"_s);
        env_.remove(u"WAYLAND_DISPLAY"_s);
        // One wineserver for the whole run, kept 60 s past the last probe and ended by
        // cleanupTestCase. Without it each probe is the prefix's last process: the server then
        // shuts Wine's background services down, and a probe started during that shutdown can
        // fail. The bound ends the server by itself when the test is killed before its end.
        QVERIFY(QDir().mkpath(dir_.path() + u"/prefix"_s));
        started_ = true;
        QProcess server;
        server.setProcessEnvironment(env_);
        server.start(QString::fromLocal8Bit(WINESERVER), {u"-p60"_s});
        QVERIFY(server.waitForFinished(30000));
        QCOMPARE(server.exitCode(), 0);
        // The first start creates the prefix, which takes some seconds.
        QVERIFY(probe({u"get"_s, windowsPath(), {}, {}, {}}).has_value());
    }

    void cleanupTestCase() {
        if (!started_)
            return;
        // Ends the wineserver of this prefix only.
        QProcess server;
        server.setProcessEnvironment(env_);
        server.start(QString::fromLocal8Bit(WINESERVER), {u"-k"_s});
        server.waitForFinished(30000);
    }

    void bothSidesReadTheSame_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<Writer>("writer");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");

        const QString k = u"Uhr, Alarmton"_s;
        const QByteArray crlf("[QUENZO]\r\nUhr, PeriodeMin=7\r\nUhr, Alarmton=gong.wav\r\n");
        const QString none;
        const auto row = [&](const char* name, const QByteArray& file, Writer writer,
                             const QString& value, const QString& expected,
                             const QString& key = u"Uhr, Alarmton"_s) {
            QTest::newRow(name) << file << writer << key << value << expected;
        };

        // Files as they are, read by both.
        row("read: plain value", crlf, Writer::None, none, u"gong.wav"_s);
        row("read: LF file", "[QUENZO]\nUhr, Alarmton=gong.wav\n", Writer::None, none,
            u"gong.wav"_s);
        row("read: CR file", "[QUENZO]\rUhr, Alarmton=gong.wav\r", Writer::None, none,
            u"gong.wav"_s);
        row("read: lone CR among CRLF", "[QUENZO]\r\nx=1\rUhr, Alarmton=a\r\n", Writer::None, none,
            u"a"_s);
        row("read: umlauts", "[QUENZO]\r\nUhr, Alarmton=c:\\T\xF6ne\\gong.wav\r\n", Writer::None,
            none, u"c:\\Töne\\gong.wav"_s);
        row("read: euro", "[QUENZO]\r\nUhr, Alarmton=5 \x80\r\n", Writer::None, none, u"5 €"_s);
        row("read: undefined Windows-1252 bytes",
            "[QUENZO]\r\nUhr, Alarmton=\x81\x8D\x8F\x90\x9D\r\n", Writer::None, none,
            u"\u0081\u008D\u008F\u0090\u009D"_s);
        row("read: blanks at the ends", "[QUENZO]\r\n \t Uhr, Alarmton \t= \t x y \t \r\n",
            Writer::None, none, u"x y"_s);
        row("read: vertical tab and form feed", "[QUENZO]\r\n\vUhr, Alarmton\f=\v x\f\r\n",
            Writer::None, none, u"x"_s);
        row("read: quotes", "[QUENZO]\r\nUhr, Alarmton=\" a \"\r\n", Writer::None, none, u" a "_s);
        row("read: one pair of quotes", "[QUENZO]\r\nUhr, Alarmton='\"a\"'\r\n", Writer::None, none,
            u"\"a\""_s);
        row("read: missing key", crlf, Writer::None, none, Default, u"Uhr, Countdown"_s);
        row("read: key without =", "[QUENZO]\r\nUhr, Alarmton\r\nUhr, Alarmton=gong.wav\r\n",
            Writer::None, none, Default);
        row("read: UTF-8 BOM", "\xEF\xBB\xBF[QUENZO]\r\nUhr, Alarmton=T\xC3\xB6ne \xE2\x82\xAC\r\n",
            Writer::None, none, u"Töne €"_s);
        row("read: UTF-8 without BOM", "[QUENZO]\r\nUhr, Alarmton=T\xC3\xB6ne\r\n", Writer::None,
            none, u"TÃ¶ne"_s);
        row("read: UTF-16LE", utf16le(u"[QUENZO]\r\n Uhr, Alarmton = Töne € \r\n"), Writer::None,
            none, u"Töne €"_s);
        row("read: UTF-16BE", utf16be(u"[QUENZO]\r\nUhr, Alarmton=Töne €\r\n"), Writer::None, none,
            u"Töne €"_s);
        row("read: UTF-16LE without BOM", utf16le(u"[QUENZO]\r\nUhr, Alarmton=x\r\n").sliced(2),
            Writer::None, none, Default);

        // The clock writes, the tournament program reads.
        row("clock writes: plain value", crlf, Writer::Clock, u"ringin.wav"_s, u"ringin.wav"_s);
        row("clock writes: new file", QByteArray(), Writer::Clock, u"c:\\Töne\\gong.wav"_s,
            u"c:\\Töne\\gong.wav"_s);
        row("clock writes: umlauts into an ASCII file", crlf, Writer::Clock,
            u"c:\\Töne\\Glöckchen.wav"_s, u"c:\\Töne\\Glöckchen.wav"_s);
        row("clock writes: euro", crlf, Writer::Clock, u"5 €"_s, u"5 €"_s);
        row("clock writes: undefined Windows-1252 bytes", crlf, Writer::Clock,
            u"\u0081\u008D\u008F\u0090\u009D"_s, u"\u0081\u008D\u008F\u0090\u009D"_s);
        row("clock writes: blanks at the ends", crlf, Writer::Clock, u"  x y  "_s, u"  x y  "_s);
        row("clock writes: quotes", crlf, Writer::Clock, u"\"x\""_s, u"\"x\""_s);
        row("clock writes: missing key", crlf, Writer::Clock, u"0"_s, u"0"_s, u"Uhr, Countdown"_s);
        row("clock writes: key without =", "[QUENZO]\r\n  Uhr, Alarmton  \r\n", Writer::Clock,
            u"gong.wav"_s, u"gong.wav"_s);
        row("clock writes: LF file", "[QUENZO]\nUhr, PeriodeMin=7\n", Writer::Clock, u"a"_s,
            u"a"_s);
        row("clock writes: CR file", "[QUENZO]\rUhr, PeriodeMin=7\r", Writer::Clock, u"a"_s,
            u"a"_s);
        row("clock writes: UTF-8 BOM", "\xEF\xBB\xBF[QUENZO]\r\nUhr, Alarmton=x\r\n", Writer::Clock,
            u"Töne €"_s, u"Töne €"_s);
        row("clock writes: UTF-16LE", utf16le(u"[QUENZO]\r\nUhr, Alarmton=x\r\n"), Writer::Clock,
            u"Töne €"_s, u"Töne €"_s);
        row("clock writes: UTF-16LE, new section", utf16le(u"[T]\r\na=1\r\n"), Writer::Clock,
            u"Töne €"_s, u"Töne €"_s);

        // The tournament program writes, the clock reads.
        row("Windows writes: plain value", crlf, Writer::Windows, u"ringin.wav"_s, u"ringin.wav"_s);
        row("Windows writes: new file", QByteArray(), Writer::Windows, u"c:\\Töne\\gong.wav"_s,
            u"c:\\Töne\\gong.wav"_s);
        row("Windows writes: umlauts into an ASCII file", crlf, Writer::Windows,
            u"c:\\Töne\\Glöckchen.wav"_s, u"c:\\Töne\\Glöckchen.wav"_s);
        row("Windows writes: euro", crlf, Writer::Windows, u"5 €"_s, u"5 €"_s);
        row("Windows writes: undefined Windows-1252 bytes", crlf, Writer::Windows,
            u"\u0081\u008D\u008F\u0090\u009D"_s, u"\u0081\u008D\u008F\u0090\u009D"_s);
        row("Windows writes: blanks at the ends", crlf, Writer::Windows, u"  x y  "_s, u"x y"_s);
        row("Windows writes: quotes", crlf, Writer::Windows, u"\"x\""_s, u"x"_s);
        row("Windows writes: missing key", crlf, Writer::Windows, u"0"_s, u"0"_s,
            u"Uhr, Countdown"_s);
        row("Windows writes: key without =", "[QUENZO]\r\n  Uhr, Alarmton  \r\n", Writer::Windows,
            u"gong.wav"_s, u"gong.wav"_s);
        row("Windows writes: LF file", "[QUENZO]\nUhr, PeriodeMin=7\n", Writer::Windows, u"a"_s,
            u"a"_s);
        row("Windows writes: CR file", "[QUENZO]\rUhr, PeriodeMin=7\r", Writer::Windows, u"a"_s,
            u"a"_s);
        row("Windows writes: UTF-8 BOM", "\xEF\xBB\xBF[QUENZO]\r\nUhr, Alarmton=x\r\n",
            Writer::Windows, u"Töne €"_s, u"Töne €"_s);
        row("Windows writes: UTF-16LE", utf16le(u"[QUENZO]\r\nUhr, Alarmton=x\r\n"),
            Writer::Windows, u"Töne €"_s, u"Töne €"_s);
    }

    void bothSidesReadTheSame() {
        QFETCH(QByteArray, file);
        QFETCH(Writer, writer);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QString, expected);
        const QString section = u"QUENZO"_s;
        QFile::remove(path());
        if (!file.isNull())
            QVERIFY(writeBytes(path(), file));

        if (writer == Writer::Clock)
            QVERIFY(!PrivateProfile::write(path(), section, {{key, value}}));
        if (writer == Writer::Windows) {
            const std::optional<QByteArray> ok = probe(
                {u"set"_s, windowsPath(), hex(ansi(section)), hex(ansi(key)), hex(ansi(value))});
            QCOMPARE(ok, QByteArray("1"));
        }

        const QString clock = PrivateProfile::readString(path(), section, key, Default);
        const std::optional<QByteArray> windows = probe(
            {u"get"_s, windowsPath(), hex(ansi(section)), hex(ansi(key)), hex(ansi(Default))});
        QVERIFY(windows);
        const QString windowsReads = fromAnsi(QByteArray::fromHex(*windows));
        qInfo("clock reads %s | Windows reads %s", qPrintable(shown(clock)),
              qPrintable(shown(windowsReads)));
        QCOMPARE(windowsReads, expected);
        QCOMPARE(clock, expected);
    }

private:
    QString path() const { return dir_.path() + u"/QUENZO.INI"_s; }

    // The file as the Windows side names it: Wine's drive Z: is the root of the file system.
    QString windowsPath() const {
        return u"Z:"_s + QDir::toNativeSeparators(path()).replace(u'/', u'\\');
    }

    static QString hex(const QByteArray& bytes) { return QString::fromLatin1(bytes.toHex()); }

    // The probe's answer, trimmed; nothing when it did not run to its end. A run that Wine
    // itself did not carry to the end is tried once more: every call of the probe can be
    // repeated, and what is compared is the answer, not Wine's start.
    std::optional<QByteArray> probe(const QStringList& args) const {
        for (int attempt = 1;; ++attempt) {
            QProcess p;
            p.setProcessEnvironment(env_);
            p.start(QString::fromLocal8Bit(WINE64),
                    QStringList{QString::fromLocal8Bit(PROFILE_PROBE)} + args);
            const bool finished = p.waitForFinished(120000);
            if (finished && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
                return p.readAllStandardOutput().trimmed();
            p.kill();
            p.waitForFinished();
            qWarning("probe %s failed (attempt %d): %s, exit code %d, stdout \"%s\", stderr \"%s\"",
                     qPrintable(args.join(u' ')), attempt,
                     !finished                               ? "timed out"
                     : p.exitStatus() == QProcess::CrashExit ? "crashed"
                                                             : "exited",
                     p.exitCode(), p.readAllStandardOutput().constData(),
                     p.readAllStandardError().constData());
            if (attempt == 2)
                return std::nullopt;
        }
    }

    QTemporaryDir dir_;
    QProcessEnvironment env_;
    bool started_ = false;
};

QTEST_GUILESS_MAIN(TestInterop)
#include "tst_interop.moc"
