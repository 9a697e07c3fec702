// SPDX-License-Identifier: GPL-3.0-or-later
// ProfileFile on real files: a replacement notices another program's write between its reading
// and its rename and merges again, gives up on a file that never settles, waits for a file held
// open to stand still, keeps mode and owner, does not read a file beyond any INI file's size,
// tells what the disk refused, and removes the temporary files of saves that were killed, and
// nothing else. The waits run on a clock of the test's own: no real time passes.

#include "common/ProfileTestSupport.h"
#include "profile/ProfileFile.h"

#include <QTest>

#include <chrono>
#include <functional>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace testsupport;
using ProfileFile::Failure;
using ProfileFile::Snapshot;
using ProfileFile::State;

namespace {

// What a replacement gives when the bytes are in place.
const std::optional<Failure> Done;

struct stat statOf(const QString& path) {
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st;
}

// Another program's save of `bytes`: in place, or as a new file renamed over the old one; with
// `sameTime` the modification time is set back to what it was, as a coarse clock would leave it.
enum class How { InPlaceSameTime, InPlaceLonger, RenamedOver };

void otherProgramWrites(const QString& path, const QByteArray& bytes, How how) {
    const struct stat before = statOf(path);
    if (how == How::RenamedOver) {
        const QString other = path + u".other"_s;
        QVERIFY(writeBytes(other, bytes));
        QVERIFY(::rename(QFile::encodeName(other).constData(),
                         QFile::encodeName(path).constData()) == 0);
        return;
    }
    QVERIFY(writeBytes(path, bytes));
    if (how == How::InPlaceSameTime) {
        const struct timespec times[2] = {before.st_atim, before.st_mtim};
        QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0);
    }
}

// A steady clock that moves only when the code under test pauses; `onPause` is what another
// program does meanwhile.
struct ManualTiming {
    std::chrono::steady_clock::time_point now{};
    std::function<void()> onPause;
    ProfileFile::Timing timing() {
        return {[this] { return now; },
                [this](std::chrono::milliseconds pause) {
                    now += pause;
                    if (onPause)
                        onPause();
                }};
    }
};

// Writes `bytes` at `offset` through a descriptor that stays open, as a program that keeps its
// INI file open does.
bool writeAt(int fd, const QByteArray& bytes, off_t offset) {
    return ::pwrite(fd, bytes.constData(), size_t(bytes.size()), offset) == bytes.size();
}

} // namespace

Q_DECLARE_METATYPE(How)
Q_DECLARE_METATYPE(ProfileFile::Step)
Q_DECLARE_METATYPE(ProfileFile::Failure)

class TestProfileFile : public QObject {
    Q_OBJECT

private slots:
    void init() {
        dir_.emplace();
        path_ = dir_->path() + u"/QUENZO.INI"_s;
    }

    void mergesAgainWhenTheFileChangedBeforeTheRename_data() {
        QTest::addColumn<How>("how");
        QTest::addColumn<QByteArray>("other");
        QTest::newRow("other bytes, same size and time")
            << How::InPlaceSameTime << QByteArray("[T]\nRunde=4\n");
        QTest::newRow("longer, in place") << How::InPlaceLonger << QByteArray("[T]\nRunde=10\n");
        QTest::newRow("a new file renamed over it")
            << How::RenamedOver << QByteArray("[T]\nRunde=3\n");
    }

    void mergesAgainWhenTheFileChangedBeforeTheRename() {
        QFETCH(How, how);
        QFETCH(QByteArray, other);
        QVERIFY(writeBytes(path_, "[T]\nRunde=1\n"));
        QList<QByteArray> seen;
        ManualTiming clock;
        const std::optional<Failure> result = ProfileFile::replace(
            path_,
            [&](const Snapshot& file) {
                seen.append(file.bytes);
                if (seen.size() == 1)
                    otherProgramWrites(path_, other, how);
                return file.bytes + "Uhr=1\n";
            },
            clock.timing());
        QCOMPARE(result, Done);
        QCOMPARE(seen, (QList<QByteArray>{"[T]\nRunde=1\n", other}));
        QCOMPARE(readBytes(path_), other + "Uhr=1\n");
        QCOMPARE(listing(dir_->path()), QStringList{u"QUENZO.INI"_s});
    }

    void givesUpOnAFileThatKeepsChanging() {
        QVERIFY(writeBytes(path_, "[T]\nRunde=0\n"));
        int round = 0;
        ManualTiming clock;
        const std::optional<Failure> result = ProfileFile::replace(
            path_,
            [&](const Snapshot& file) {
                otherProgramWrites(path_, "[T]\nRunde=" + QByteArray::number(++round) + '\n',
                                   How::RenamedOver);
                return file.bytes + "Uhr=1\n";
            },
            clock.timing());
        QCOMPARE(result, std::optional(Failure::KeepsChanging));
        QVERIFY(clock.now.time_since_epoch() >= std::chrono::seconds(1));
        QVERIFY(round > 1);
        QCOMPARE(readBytes(path_), "[T]\nRunde=" + QByteArray::number(round) + '\n');
        QCOMPARE(listing(dir_->path()), QStringList{u"QUENZO.INI"_s});
    }

    // Some programs keep their INI file open for writing, without writing it or writing it in
    // chunks with pauses between them: a replacement waits until the file has stood still, so
    // that no later chunk goes to the old file after the rename.
    void takesAFileHeldOpenOnceItStandsStill_data() {
        QTest::addColumn<QByteArray>("rewrite"); // at the first merge, after truncating
        QTest::addColumn<QByteArray>("rest");    // 20 ms later
        QTest::newRow("stands still") << QByteArray() << QByteArray();
        QTest::newRow("rewritten in two chunks meanwhile")
            << QByteArray("[T]\nRunde=2\n") << QByteArray("Paar 1=C\n");
    }

    void takesAFileHeldOpenOnceItStandsStill() {
        QFETCH(QByteArray, rewrite);
        QFETCH(QByteArray, rest);
        const QByteArray first = "[T]\nRunde=1\n";
        QVERIFY(writeBytes(path_, first));
        QFile holder(path_);
        QVERIFY(holder.open(QIODevice::ReadWrite | QIODevice::Unbuffered));
        const int fd = holder.handle();

        ManualTiming clock;
        const Snapshot file = ProfileFile::read(path_, clock.timing());
        QCOMPARE(file.state, State::Regular);
        QCOMPARE(file.bytes, first);
        QVERIFY(clock.now.time_since_epoch() >= std::chrono::milliseconds(500));

        const QByteArray whole = rewrite.isEmpty() ? first : rewrite + rest;
        std::optional<std::chrono::steady_clock::time_point> rewritten;
        const auto writeRest = [&] {
            if (!rest.isEmpty() && rewritten)
                QVERIFY(writeAt(fd, rest, off_t(rewrite.size())));
            rest.clear();
        };
        clock.onPause = [&] {
            if (rewritten && clock.now - *rewritten >= std::chrono::milliseconds(20))
                writeRest();
        };
        QList<QByteArray> seen;
        bool rewriteFailed = false;
        const std::optional<Failure> result = ProfileFile::replace(
            path_,
            [&](const Snapshot& now) {
                seen.append(now.bytes);
                if (!rewrite.isEmpty() && !rewritten) {
                    rewritten = clock.now;
                    if (::ftruncate(fd, 0) != 0 || !writeAt(fd, rewrite, 0))
                        rewriteFailed = true;
                }
                return now.bytes + "Uhr=1\n";
            },
            clock.timing());
        // The holder goes on with its writing whether or not the replacement waited for it.
        writeRest();
        QVERIFY(!rewriteFailed);
        QCOMPARE(result, Done);
        QCOMPARE(seen.last(), whole);
        QCOMPARE(readBytes(path_), whole + "Uhr=1\n");
    }

    void keepsModeAndOwner() {
        QVERIFY(writeBytes(path_, "[T]\nx=1\n"));
        const QByteArray name = QFile::encodeName(path_);
        QVERIFY(::chmod(name.constData(), 0640) == 0);
        const bool root = geteuid() == 0;
        if (root)
            QVERIFY(::chown(name.constData(), 4321, 4322) == 0);
        const ino_t inode = statOf(path_).st_ino;
        QCOMPARE(
            ProfileFile::replace(path_, [](const Snapshot& file) { return file.bytes + "y=2\n"; }),
            Done);
        const struct stat st = statOf(path_);
        QVERIFY(st.st_ino != inode); // replaced, not written in place
        QCOMPARE(st.st_mode & 07777, mode_t(0640));
        if (root) {
            QCOMPARE(st.st_uid, uid_t(4321));
            QCOMPARE(st.st_gid, gid_t(4322));
        }
        QCOMPARE(readBytes(path_), QByteArray("[T]\nx=1\ny=2\n"));
    }

    void doesNotReadAFileBeyondAnyIniFilesSize() {
        // Sparse: it takes no room on the disk.
        QVERIFY(writeBytes(path_, "[T]\n"));
        QVERIFY(::truncate(QFile::encodeName(path_).constData(), ProfileFile::MaxFileSize + 1) ==
                0);
        const Snapshot file = ProfileFile::read(path_);
        QCOMPARE(file.state, State::TooLarge);
        QVERIFY(file.bytes.isEmpty());
        bool merged = false;
        QCOMPARE(ProfileFile::replace(path_,
                                      [&](const Snapshot&) {
                                          merged = true;
                                          return QByteArray("[T]\n");
                                      }),
                 std::optional(Failure::TooLarge));
        QVERIFY(!merged);
        QCOMPARE(qint64(statOf(path_).st_size), ProfileFile::MaxFileSize + 1);
    }

    // What the disk refuses, as the errno of the step that failed, comes back as its reason; the
    // old file stays as it was and no temporary file is left.
    void namesWhatTheDiskRefused_data() {
        using ProfileFile::Step;
        QTest::addColumn<bool>("exists");
        QTest::addColumn<Step>("step");
        QTest::addColumn<int>("error");
        QTest::addColumn<Failure>("failure");
        QTest::newRow("full disk at a write") << true << Step::Write << ENOSPC << Failure::NoSpace;
        QTest::newRow("quota full at the flush")
            << true << Step::Flush << EDQUOT << Failure::NoSpace;
        QTest::newRow("no inode left for a new file")
            << false << Step::CreateTemporary << ENOSPC << Failure::NoSpace;
        QTest::newRow("read-only file system, the file there")
            << true << Step::Access << EROFS << Failure::ReadOnlyFileSystem;
        QTest::newRow("read-only file system, a new file")
            << false << Step::CreateTemporary << EROFS << Failure::ReadOnlyFileSystem;
        QTest::newRow("no permission in the folder")
            << true << Step::CreateTemporary << EACCES << Failure::NoFolderPermission;
        // What root meets, whom the mode bits do not stop: an immutable folder, a sticky one
        // on a server that squashes root.
        QTest::newRow("immutable folder")
            << false << Step::CreateTemporary << EPERM << Failure::NoFolderPermission;
        QTest::newRow("rename refused in the folder")
            << true << Step::Rename << EACCES << Failure::NoFolderPermission;
        QTest::newRow("no permission on the file")
            << true << Step::Access << EACCES << Failure::NoFilePermission;
        QTest::newRow("input/output error") << true << Step::Flush << EIO << Failure::IoError;
        QTest::newRow("anything else") << true << Step::Write << EFBIG << Failure::CannotWrite;
    }

    void namesWhatTheDiskRefused() {
        QFETCH(bool, exists);
        QFETCH(ProfileFile::Step, step);
        QFETCH(int, error);
        QFETCH(Failure, failure);
        const QByteArray old = "[T]\nRunde=1\n";
        if (exists)
            QVERIFY(writeBytes(path_, old));
        const ProfileFile::FaultOverride fault(
            [&](ProfileFile::Step at, const QByteArray&) { return at == step ? error : 0; });
        QCOMPARE(ProfileFile::replace(path_,
                                      [](const Snapshot& file) { return file.bytes + "Uhr=1\n"; }),
                 std::optional(failure));
        QCOMPARE(readBytes(path_), exists ? old : QByteArray());
        QCOMPARE(listing(dir_->path()), exists ? QStringList{u"QUENZO.INI"_s} : QStringList());
    }

    // The leftovers of killed saves go at the next start (removeLeftovers) or save; only names
    // that this module gives its temporary files count, only regular files, and only those that
    // no save at work holds.
    void removesOnlyItsOwnLeftovers_data() {
        QTest::addColumn<bool>("bySave");
        QTest::addColumn<bool>("throughLink"); // QUENZO.INI a link; the leftovers by its target
        QTest::newRow("at the start") << false << false;
        QTest::newRow("at a save") << true << false;
        QTest::newRow("beside a link's target, at the start") << false << true;
        QTest::newRow("beside a link's target, at a save") << true << true;
    }

    void removesOnlyItsOwnLeftovers() {
        QFETCH(bool, bySave);
        QFETCH(bool, throughLink);
        const QString dir = dir_->path() + (throughLink ? u"/real"_s : QString());
        const QString base = throughLink ? u"turnier.ini"_s : u"QUENZO.INI"_s;
        QVERIFY(writeBytes(dir + u'/' + base, "[T]\n"));
        if (throughLink)
            QVERIFY(QFile::link(dir + u'/' + base, path_));
        const QStringList own = {
            u"."_s + base + u".0.tmp"_s, u"."_s + base + u".k3x9a.tmp"_s,
            u"."_s + base + u".1z141z3.tmp"_s, // the largest 32-bit number
        };
        const QStringList foreign = {
            u"."_s + base + u".k3x9a.tmp.bak"_s,
            u"."_s + base + u".K3X9A.tmp"_s,
            u"."_s + base + u".tmp"_s,
            u"."_s + base + u"..tmp"_s,
            base + u".k3x9a.tmp"_s,
            u"."_s + base + u".k3-9a.tmp"_s,
            u"."_s + base + u".0k3x9a.tmp"_s,
            u"."_s + base + u".1z141z4.tmp"_s, // one more than 32 bits hold
            u"."_s + base + u".abcdefgh.tmp"_s,
            u".Turnier.ini.k3x9a.tmp"_s,
            u"."_s + base + u"x.k3x9a.tmp"_s,
            u"."_s + (base == base.toLower() ? base.toUpper() : base.toLower()) + u".k3x9a.tmp"_s,
        };
        for (const QString& name : own + foreign)
            QVERIFY(writeBytes(dir + u'/' + name, "[T]\nRunde=1\n"));
        // Named like a leftover, but not a regular file, or held by a save at work.
        const QString folder = u"."_s + base + u".d1r.tmp"_s;
        const QString link = u"."_s + base + u".l1nk.tmp"_s;
        const QString held = u"."_s + base + u".he1d.tmp"_s;
        QVERIFY(QDir().mkpath(dir + u'/' + folder));
        QVERIFY(QFile::link(dir + u'/' + base, dir + u'/' + link));
        QVERIFY(writeBytes(dir + u'/' + held, "[T]\n"));
        QFile holder(dir + u'/' + held);
        QVERIFY(holder.open(QIODevice::ReadWrite));
        QCOMPARE(::flock(holder.handle(), LOCK_EX | LOCK_NB), 0);
        // Long untouched, as a slow save's file may be: only its lock tells that it is at work.
        const struct timespec hourAgo[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 3600, 0}};
        QCOMPARE(::futimens(holder.handle(), hourAgo), 0);

        if (bySave)
            QCOMPARE(ProfileFile::replace(
                         path_, [](const Snapshot& file) { return file.bytes + "x=1\n"; }),
                     Done);
        else
            ProfileFile::removeLeftovers(path_);

        QStringList expected = foreign + QStringList{base, folder, link, held};
        expected.sort();
        QCOMPARE(listing(dir), expected);
        QCOMPARE(readBytes(dir + u'/' + base), QByteArray(bySave ? "[T]\nx=1\n" : "[T]\n"));
        QCOMPARE(readBytes(dir + u'/' + link), readBytes(dir + u'/' + base));

        // Once no save holds it any more, it is a leftover like the others.
        holder.close();
        ProfileFile::removeLeftovers(path_);
        expected.removeAll(held);
        QCOMPARE(listing(dir), expected);
    }

private:
    std::optional<QTemporaryDir> dir_;
    QString path_;
};

QTEST_GUILESS_MAIN(TestProfileFile)
#include "tst_profilefile.moc"
