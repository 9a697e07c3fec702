// SPDX-License-Identifier: GPL-3.0-or-later
// What lies under the names QUENZO.INI and ravelon.ini when it is not a plain file: the window
// opens at once with the defaults, says nothing, and its save fails with a message that names
// the file, leaving whatever is there as it was. Device nodes are the test's own, made in its
// temporary directory.

#include "ClockFixture.h"
#include "common/ProfileTestSupport.h"

#include "settings/Setting.h"
#include "widgets/TMultiBaseEdit.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QToolButton>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

enum class Which { Settings, Placement };
enum class Kind {
    Regular,
    Utf16,
    LinkToRegular,
    ReadOnly,
    DanglingLink,
    Fifo,
    LinkToZeroDevice,
    NullDevice,
    LinkToNullDevice,
    Socket,
    Directory,
    LinkLoop,
};

const QByteArray settingsFile = "[Turnier]\r\nName=Weihnachtspaare\r\n"
                                "[QUENZO]\r\nUhr, Countdown=0\r\nUhr, PeriodeStd=0\r\n"
                                "Uhr, PeriodeMin=7\r\nUhr, PeriodeSek=0\r\nUhr, WarnungMin=5\r\n"
                                "Uhr, WarnungSek=0\r\nUhr, PauseMin=1\r\nUhr, PauseSek=0\r\n"
                                "Uhr, Alarmton=/srv/gong.wav\r\n";
const QByteArray placementText =
    "[ravelon]\r\nLeft=40\r\nTop=30\r\nWidth=1\r\nHeight=1\r\nState=0\r\n";

QByteArray encoded(const QString& path) {
    return QFile::encodeName(path);
}

struct stat lstatOf(const QString& path) {
    struct stat st {};
    ::lstat(encoded(path).constData(), &st);
    return st;
}

QByteArray linkTarget(const QString& path) {
    QByteArray target(4096, '\0');
    const ssize_t n = ::readlink(encoded(path).constData(), target.data(), size_t(target.size()));
    return n < 0 ? QByteArray() : target.left(n);
}

} // namespace

Q_DECLARE_METATYPE(Which)
Q_DECLARE_METATYPE(Kind)

class TestHostileFiles : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { ClockFixture::pinTimeZone(); }
    void init() { fx = std::make_unique<ClockFixture>(); }
    void cleanup() { fx.reset(); }

    void fileCases_data();
    void fileCases();

private:
    QString configDir() const { return fx->home.filePath(QStringLiteral(".config")); }
    // Makes `kind` under `path`; false (and the row skipped) where it cannot be made here.
    bool make(Kind kind, const QString& path, const QByteArray& content);

    std::unique_ptr<ClockFixture> fx;
};

bool TestHostileFiles::make(Kind kind, const QString& path, const QByteArray& content) {
    const QString dir = QFileInfo(path).path();
    const auto write = [](const QString& to, const QByteArray& bytes) {
        QFile f(to);
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    };
    const auto link = [&](const char* target) {
        return ::symlink(target, encoded(path).constData()) == 0;
    };
    const auto node = [&](const QString& at, unsigned minor) {
        if (::mknod(encoded(at).constData(), S_IFCHR | 0666, makedev(1, minor)) == 0)
            return true;
        return false;
    };
    switch (kind) {
    case Kind::Regular:
        return write(path, content);
    case Kind::Utf16:
        return write(path, testsupport::utf16le(QString::fromLatin1(content)));
    case Kind::LinkToRegular:
        return write(dir + QStringLiteral("/real.ini"), content) && link("real.ini");
    case Kind::ReadOnly:
        return write(path, content) && ::chmod(encoded(path).constData(), 0444) == 0;
    case Kind::DanglingLink:
        return link("absent.ini");
    case Kind::Fifo:
        return ::mkfifo(encoded(path).constData(), 0644) == 0;
    case Kind::LinkToZeroDevice:
        return node(dir + QStringLiteral("/zero"), 5) && link("zero");
    case Kind::NullDevice:
        return node(path, 3);
    case Kind::LinkToNullDevice:
        return node(dir + QStringLiteral("/null"), 3) && link("null");
    case Kind::Socket: {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        const QByteArray name = encoded(path);
        if (fd < 0 || size_t(name.size()) >= sizeof addr.sun_path)
            return false;
        std::copy(name.begin(), name.end(), addr.sun_path);
        const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
        ::close(fd);
        return bound;
    }
    case Kind::Directory:
        return QDir().mkpath(path);
    case Kind::LinkLoop:
        return ::symlink(encoded(path).constData(),
                         encoded(dir + QStringLiteral("/loop")).constData()) == 0 &&
               link("loop");
    }
    return false;
}

void TestHostileFiles::fileCases_data() {
    QTest::addColumn<Which>("which");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<bool>("read");         // the file's values reach the window
    QTest::addColumn<QString>("saveError"); // the box at the save, empty when it succeeds
    // Where a successful save leaves the bytes, relative to the config directory.
    QTest::addColumn<QString>("savedAt");

    const QString ini = QStringLiteral("nach QUENZO.INI kann nicht geschrieben werden: ");
    const QString notRegularIni = ini + QStringLiteral("keine gewöhnliche Datei.");
    const QString readOnlyIni = ini + QStringLiteral("die Datei ist schreibgeschützt.");
    const QString left = QStringLiteral("Konnte Daten für 'Left' nicht setzen: ");
    const QString notRegularPlacement =
        left + QStringLiteral("ravelon.ini ist keine gewöhnliche Datei.");
    const QString readOnlyPlacement = left + QStringLiteral("ravelon.ini ist schreibgeschützt.");
    const struct {
        Kind kind;
        const char* name;
        bool read;
        bool refused;
        bool readOnly;
        const char* savedAt; // for QUENZO.INI; ravelon.ini the same with its name
    } rows[] = {
        {Kind::Regular, "regular file", true, false, false, "NAME"},
        {Kind::Utf16, "UTF-16LE file", true, false, false, "NAME"},
        {Kind::LinkToRegular, "link to a regular file", true, false, false, "real.ini"},
        {Kind::ReadOnly, "read-only file (0444)", true, true, true, ""},
        {Kind::DanglingLink, "dangling link", false, false, false, "absent.ini"},
        {Kind::Fifo, "FIFO", false, true, false, ""},
        {Kind::LinkToZeroDevice, "link to a zero device", false, true, false, ""},
        {Kind::NullDevice, "null device", false, true, false, ""},
        {Kind::LinkToNullDevice, "link to a null device", false, true, false, ""},
        {Kind::Socket, "socket", false, true, false, ""},
        {Kind::Directory, "directory", false, true, false, ""},
        {Kind::LinkLoop, "symbolic link loop", false, true, false, ""},
    };
    for (const auto& r : rows) {
        QString savedAt = QString::fromLatin1(r.savedAt);
        QTest::addRow("QUENZO.INI: %s", r.name)
            << Which::Settings << r.kind << r.read
            << (r.refused ? (r.readOnly ? readOnlyIni : notRegularIni) : QString())
            << QString(savedAt).replace(QStringLiteral("NAME"), QStringLiteral("QUENZO.INI"));
        QTest::addRow("ravelon.ini: %s", r.name)
            << Which::Placement << r.kind << r.read
            << (r.refused ? (r.readOnly ? readOnlyPlacement : notRegularPlacement) : QString())
            << savedAt.replace(QStringLiteral("NAME"), QStringLiteral("ravelon.ini"));
    }
}

void TestHostileFiles::fileCases() {
    QFETCH(Which, which);
    QFETCH(Kind, kind);
    QFETCH(bool, read);
    QFETCH(QString, saveError);
    QFETCH(QString, savedAt);

    QVERIFY(QDir().mkpath(configDir()));
    const QString name =
        which == Which::Settings ? QStringLiteral("QUENZO.INI") : QStringLiteral("ravelon.ini");
    const QString path = configDir() + u'/' + name;
    const QByteArray content = which == Which::Settings ? settingsFile : placementText;
    if (!make(kind, path, content))
        QSKIP("this kind of file cannot be made here (mknod needs root)");
    const struct stat before = lstatOf(path);
    const QByteArray linkBefore = linkTarget(path);

    // Opening: nothing hangs, nothing is said, what cannot be read gives the defaults.
    TfrmClock& f = fx->create();
    f.show();
    QCOMPARE(fx->boxText(), QString());
    if (which == Which::Settings) {
        QCOMPARE(f.edPeriodeM->text(), read ? QStringLiteral("7") : QStringLiteral("0"));
        QCOMPARE(f.edAlarmton->text(),
                 read ? QStringLiteral("/srv/gong.wav") : QStringLiteral("c:\\quenzo\\ringin.wav"));
    } else {
        QCOMPARE(f.pos(), read ? QPoint(40, 30) : QPoint(200, 110));
    }

    // Saving: the operator changes a value and ends the clock with "Beenden".
    f.edPauseS->setText(QStringLiteral("30"));
    f.move(320, 260);
    QTest::mouseClick(f.sbtSchliessen, Qt::LeftButton);
    QCOMPARE(fx->boxText(), saveError);
    QCOMPARE(f.isVisible(), !saveError.isEmpty());
    fx->closeBox();
    if (which == Which::Placement && f.isVisible())
        QVERIFY(f.close()); // the close box does not save the placement and still closes

    // What stands under the name is what stood there before, or a save went through a link.
    const struct stat after = lstatOf(path);
    QCOMPARE(after.st_mode, before.st_mode);
    QCOMPARE(after.st_rdev, before.st_rdev);
    QCOMPARE(linkTarget(path), linkBefore);
    if (saveError.isEmpty()) {
        const QByteArray saved = [&] {
            QFile file(configDir() + u'/' + savedAt);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();
        if (which == Which::Settings) {
            const QByteArray expected =
                read ? QByteArray(settingsFile).replace("Uhr, PauseSek=0", "Uhr, PauseSek=30")
                     : QByteArray("[QUENZO]\r\nUhr, Countdown=0\r\nUhr, PeriodeStd=0\r\n"
                                  "Uhr, PeriodeMin=0\r\nUhr, PeriodeSek=0\r\nUhr, WarnungMin=0\r\n"
                                  "Uhr, WarnungSek=0\r\nUhr, PauseMin=0\r\nUhr, PauseSek=30\r\n"
                                  "Uhr, Alarmton=c:\\quenzo\\ringin.wav\r\n");
            QCOMPARE(saved, kind == Kind::Utf16
                                ? testsupport::utf16le(QString::fromLatin1(expected))
                                : expected);
        } else {
            const QRect frame = f.frameGeometry();
            const QByteArray expected = QByteArray(
                "[ravelon]\r\nLeft=320\r\nTop=260\r\nWidth=" + QByteArray::number(frame.width()) +
                "\r\nHeight=" + QByteArray::number(frame.height()) +
                "\r\nState=0\r\n[Saalanzeige]\r\nOffen=0\r\nBildschirm=\r\n");
            QCOMPARE(saved, kind == Kind::Utf16
                                ? testsupport::utf16le(QString::fromLatin1(expected))
                                : expected);
        }
    } else if (kind == Kind::ReadOnly) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), content);
        QCOMPARE(after.st_mode & 07777, mode_t(0444));
    }
    // No temporary file is left behind.
    const QStringList hidden =
        QDir(configDir()).entryList(QDir::Hidden | QDir::Files | QDir::System);
    for (const QString& entry : hidden)
        QVERIFY2(!entry.endsWith(QStringLiteral(".tmp")), qPrintable(entry));
}

QTEST_MAIN(TestHostileFiles)
#include "tst_hostilefiles.moc"
