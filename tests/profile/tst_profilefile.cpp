// SPDX-License-Identifier: GPL-3.0-or-later
// ProfileFile on real files: a replacement notices another program's write between its reading
// and its rename and merges again, gives up on a file that never settles, waits for a file held
// open to stand still, keeps mode and owner, and does not read a file beyond any INI file's size.
// The waits run on a clock of the test's own: no real time passes.

#include "common/ProfileTestSupport.h"
#include "profile/ProfileFile.h"

#include <QTest>

#include <chrono>
#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace testsupport;
using ProfileFile::Failure;
using ProfileFile::Snapshot;
using ProfileFile::State;

namespace {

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
        const Failure result = ProfileFile::replace(
            path_,
            [&](const Snapshot& file) {
                seen.append(file.bytes);
                if (seen.size() == 1)
                    otherProgramWrites(path_, other, how);
                return std::optional<QByteArray>(file.bytes + "Uhr=1\n");
            },
            clock.timing());
        QCOMPARE(result, Failure::None);
        QCOMPARE(seen, (QList<QByteArray>{"[T]\nRunde=1\n", other}));
        QCOMPARE(readBytes(path_), other + "Uhr=1\n");
        QCOMPARE(listing(dir_->path()), QStringList{u"QUENZO.INI"_s});
    }

    void givesUpOnAFileThatKeepsChanging() {
        QVERIFY(writeBytes(path_, "[T]\nRunde=0\n"));
        int round = 0;
        ManualTiming clock;
        const Failure result = ProfileFile::replace(
            path_,
            [&](const Snapshot& file) {
                otherProgramWrites(path_, "[T]\nRunde=" + QByteArray::number(++round) + '\n',
                                   How::RenamedOver);
                return std::optional<QByteArray>(file.bytes + "Uhr=1\n");
            },
            clock.timing());
        QCOMPARE(result, Failure::KeepsChanging);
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
        const Failure result = ProfileFile::replace(
            path_,
            [&](const Snapshot& now) {
                seen.append(now.bytes);
                if (!rewrite.isEmpty() && !rewritten) {
                    if (::ftruncate(fd, 0) != 0 || !writeAt(fd, rewrite, 0))
                        return std::optional<QByteArray>();
                    rewritten = clock.now;
                }
                return std::optional<QByteArray>(now.bytes + "Uhr=1\n");
            },
            clock.timing());
        // The holder goes on with its writing whether or not the replacement waited for it.
        writeRest();
        QCOMPARE(result, Failure::None);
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
        QCOMPARE(ProfileFile::replace(path_,
                                      [](const Snapshot& file) {
                                          return std::optional<QByteArray>(file.bytes + "y=2\n");
                                      }),
                 Failure::None);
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
                                          return std::optional<QByteArray>("[T]\n");
                                      }),
                 Failure::TooLarge);
        QVERIFY(!merged);
        QCOMPARE(qint64(statOf(path_).st_size), ProfileFile::MaxFileSize + 1);
    }

private:
    std::optional<QTemporaryDir> dir_;
    QString path_;
};

QTEST_GUILESS_MAIN(TestProfileFile)
#include "tst_profilefile.moc"
