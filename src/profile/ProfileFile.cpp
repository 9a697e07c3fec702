// SPDX-License-Identifier: GPL-3.0-or-later
#include "profile/ProfileFile.h"

#include <QFile>
#include <QRandomGenerator>

#include <chrono>
#include <new>
#include <thread>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ProfileFile {
namespace {

using SteadyClock = std::chrono::steady_clock;

// How long a file may keep changing before a read or a save gives up on it.
constexpr auto SettleTime = std::chrono::milliseconds(1000);
constexpr auto RetryPause = std::chrono::milliseconds(5);
// A file that another program holds open for writing counts as settled once it has stood
// still this long: some programs keep their INI file open without writing it.
constexpr auto HeldStill = std::chrono::milliseconds(500);
// A modification this recent counts as a writer at work where leases cannot tell.
constexpr qint64 QuietNanoseconds = 100'000'000;
// As the kernel counts them for path resolution.
constexpr int MaxSymbolicLinks = 40;

// A file descriptor, closed when it goes.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Closes now and tells whether the close succeeded: for a written file, the last chance
    // to hear of an I/O error.
    bool close() {
        const int fd = std::exchange(fd_, -1);
        return fd < 0 || ::close(fd) == 0;
    }
    void reset(int fd = -1) {
        (void)close();
        fd_ = fd;
    }

private:
    int fd_;
};

// A temporary file, removed unless it was renamed into place.
class TemporaryFile {
public:
    TemporaryFile() = default;
    ~TemporaryFile() {
        if (!path_.isEmpty())
            ::unlink(path_.constData());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    void set(QByteArray path) { path_ = std::move(path); }
    const QByteArray& path() const { return path_; }
    void keep() { path_.clear(); }

private:
    QByteArray path_;
};

Identity identityOf(const struct stat& st) {
    return {static_cast<quint64>(st.st_dev), static_cast<quint64>(st.st_ino),
            static_cast<qint64>(st.st_size), static_cast<qint64>(st.st_mtim.tv_sec),
            static_cast<qint64>(st.st_mtim.tv_nsec)};
}

QByteArray directoryOf(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

QByteArray baseNameOf(const QByteArray& path) {
    return path.mid(path.lastIndexOf('/') + 1);
}

// Where a name leads after its symbolic links, followed here one by one: a replacement must
// go to the target (a rename over the link would cut it), and a loop is refused, not chased.
struct Resolved {
    int error = 0; // errno of the failing step, 0 when `st` describes `path`
    QByteArray path;
    struct stat st {};
};

Resolved resolve(QByteArray path) {
    for (int links = 0; links <= MaxSymbolicLinks; ++links) {
        Resolved r;
        r.path = path;
        if (::lstat(path.constData(), &r.st) != 0) {
            r.error = errno;
            return r;
        }
        if (!S_ISLNK(r.st.st_mode))
            return r;
        QByteArray link(4096, Qt::Uninitialized);
        const ssize_t n = ::readlink(path.constData(), link.data(), size_t(link.size()));
        if (n < 0 || n >= link.size()) {
            r.error = n < 0 ? errno : ENAMETOOLONG;
            return r;
        }
        link.truncate(n);
        if (link.startsWith('/'))
            path = link;
        else if (path.contains('/'))
            path = path.left(path.lastIndexOf('/') + 1) + link;
        else
            path = link;
    }
    Resolved loop;
    loop.path = path;
    loop.error = ELOOP;
    return loop;
}

// Whether another program has the file open for writing. A read lease is granted only when
// nobody has; it is given back at once. A lease break would be signalled while it is held:
// SIGURG is ignored unless asked for, where the default SIGIO would end the program.
bool writerAtWork(int fd, const struct stat& st) {
    (void)::fcntl(fd, F_SETSIG, SIGURG);
    if (::fcntl(fd, F_SETLEASE, F_RDLCK) == 0) {
        (void)::fcntl(fd, F_SETLEASE, F_UNLCK);
        return false;
    }
    if (errno == EAGAIN)
        return true;
    // No leases here (another user's file, a file system without them): a change in the last
    // moment is taken for a writer that is not done yet.
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const qint64 age = (qint64(now.tv_sec) - qint64(st.st_mtim.tv_sec)) * 1'000'000'000 +
                       (qint64(now.tv_nsec) - qint64(st.st_mtim.tv_nsec));
    // The kernel stamps files from a coarse clock that may lag a few milliseconds behind.
    return age > -20'000'000 && age < QuietNanoseconds;
}

// One attempt at reading; `changed` when the file moved under it and another attempt is due.
Snapshot readOnce(const QByteArray& name, bool& changed) {
    changed = false;
    Snapshot s;
    const Resolved r = resolve(name);
    s.target = r.path;
    if (r.error == ENOENT) {
        s.state = State::Missing;
        return s;
    }
    if (r.error == ELOOP || r.error == ENOTDIR || (r.error == 0 && !S_ISREG(r.st.st_mode))) {
        s.state = State::NotRegular;
        return s;
    }
    s.state = State::Unreadable;
    if (r.error != 0)
        return s;

    // Non-blocking and not following a link: should the name have become a FIFO or a link
    // since it was looked at, the open neither hangs nor goes elsewhere.
    Descriptor fd(
        ::open(r.path.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
    if (!fd.valid()) {
        changed = errno == ENOENT || errno == ELOOP;
        return s;
    }
    struct stat before {};
    if (::fstat(fd.get(), &before) != 0)
        return s;
    if (!S_ISREG(before.st_mode)) {
        s.state = State::NotRegular;
        return s;
    }
    if (before.st_dev != r.st.st_dev || before.st_ino != r.st.st_ino) {
        changed = true;
        return s;
    }
    if (before.st_size > MaxFileSize) {
        s.state = State::TooLarge;
        return s;
    }
    const bool heldOpen = writerAtWork(fd.get(), before);

    // One byte more than the size: a file that grew while read shows so.
    try {
        s.bytes.resize(qsizetype(before.st_size) + 1);
    } catch (const std::bad_alloc&) {
        s.bytes = QByteArray();
        s.state = State::TooLarge;
        return s;
    }
    qsizetype got = 0;
    while (got < s.bytes.size()) {
        const ssize_t n = ::read(fd.get(), s.bytes.data() + got, size_t(s.bytes.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            s.bytes = QByteArray();
            return s;
        }
        if (n == 0)
            break;
        got += n;
    }
    s.bytes.truncate(got);
    struct stat after {};
    if (::fstat(fd.get(), &after) != 0)
        return s;
    if (got != before.st_size || identityOf(after) != identityOf(before)) {
        s.bytes = QByteArray();
        changed = true;
        return s;
    }

    s.state = State::Regular;
    s.heldOpen = heldOpen;
    s.identity = identityOf(before);
    s.mode = before.st_mode & 07777;
    s.owner = before.st_uid;
    s.group = before.st_gid;
    // The mode bits count for every user: root may write anywhere, but a file without any
    // write permission is meant by its owner not to be changed.
    s.writable = (before.st_mode & 0222) != 0 &&
                 ::faccessat(AT_FDCWD, r.path.constData(), W_OK, AT_EACCESS) == 0;
    return s;
}

bool sameFile(const Snapshot& now, const Snapshot& merged) {
    if (now.state != merged.state || now.target != merged.target)
        return false;
    return now.state == State::Missing ||
           (now.identity == merged.identity && now.bytes == merged.bytes);
}

Snapshot readSettled(const QByteArray& name, SteadyClock::time_point deadline,
                     const Timing& timing) {
    std::optional<Snapshot> still; // the file as it stands still while held open
    SteadyClock::time_point stillSince;
    for (;;) {
        bool changed = false;
        Snapshot s = readOnce(name, changed);
        if (!changed && !s.heldOpen)
            return s;
        const auto now = timing.now();
        if (changed) {
            still.reset();
        } else if (!still || !sameFile(s, *still)) {
            stillSince = now;
            still = s;
        } else if (now - stillSince >= HeldStill) {
            return s;
        }
        if (now >= deadline) {
            Snapshot busy;
            busy.state = State::Busy;
            busy.target = s.target;
            return busy;
        }
        timing.pause(RetryPause);
    }
}

bool writeAll(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// Writes `bytes` into a new file beside the target, with the old file's mode and owner, and
// flushes it to disk: a crash after the rename must not leave an empty file in the place of
// the other program's.
bool writeTemporary(const Snapshot& old, const QByteArray& bytes, TemporaryFile& temp) {
    const QByteArray dir = directoryOf(old.target);
    const QByteArray base = baseNameOf(old.target);
    // A new file gets what the user's umask gives any new file; a replacement first stays
    // private and then takes the old file's bits.
    const bool replacing = old.state == State::Regular;
    const mode_t createMode = replacing ? 0600 : 0666;
    Descriptor fd;
    for (int attempt = 0; attempt < 100 && !fd.valid(); ++attempt) {
        const QByteArray path = dir + "/." + base + '.' +
                                QByteArray::number(QRandomGenerator::global()->generate(), 36) +
                                ".tmp";
        fd.reset(::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                        createMode));
        if (fd.valid())
            temp.set(path);
        else if (errno != EEXIST)
            return false;
    }
    if (!fd.valid())
        return false;
    if (replacing) {
        struct stat st {};
        if (::fstat(fd.get(), &st) == 0 && (st.st_uid != old.owner || st.st_gid != old.group)) {
            // Root keeps the owner; anyone else keeps at least the group where they belong to it.
            if (::fchown(fd.get(), old.owner, old.group) != 0) {
                // Without the group too the file stays the writer's own, as a new one would.
                [[maybe_unused]] const int groupKept = ::fchown(fd.get(), uid_t(-1), old.group);
            }
        }
        if (::fchmod(fd.get(), mode_t(old.mode)) != 0)
            return false;
    }
    return writeAll(fd.get(), bytes) && ::fsync(fd.get()) == 0 && fd.close();
}

// Renames the temporary file into place; a new file never replaces one that appeared in the
// meantime.
bool renameIntoPlace(const TemporaryFile& temp, const Snapshot& old, bool& appeared) {
    appeared = false;
    if (old.state == State::Missing) {
        if (::renameat2(AT_FDCWD, temp.path().constData(), AT_FDCWD, old.target.constData(),
                        RENAME_NOREPLACE) == 0)
            return true;
        if (errno == EEXIST) {
            appeared = true;
            return false;
        }
        if (errno != EINVAL && errno != ENOSYS)
            return false;
        // A file system without RENAME_NOREPLACE: checked as close to the rename as it gets.
        struct stat st {};
        if (::lstat(old.target.constData(), &st) == 0 || errno != ENOENT) {
            appeared = true;
            return false;
        }
    }
    return ::rename(temp.path().constData(), old.target.constData()) == 0;
}

void syncDirectory(const QByteArray& path) {
    const Descriptor dir(::open(directoryOf(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.valid())
        (void)::fsync(dir.get());
}

Failure failureOf(State state) {
    switch (state) {
    case State::NotRegular:
        return Failure::NotRegularFile;
    case State::TooLarge:
        return Failure::TooLarge;
    case State::Busy:
        return Failure::KeepsChanging;
    case State::Unreadable:
        return Failure::CannotWrite;
    case State::Regular:
    case State::Missing:
        break;
    }
    return Failure::None;
}

} // namespace

const Timing& realTiming() {
    static const Timing real{
        [] { return SteadyClock::now(); },
        [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); }};
    return real;
}

Snapshot read(const QString& path, const Timing& timing) {
    return readSettled(QFile::encodeName(path), timing.now() + SettleTime, timing);
}

Failure replace(const QString& path, const Merge& merge, const Timing& timing) {
    const QByteArray name = QFile::encodeName(path);
    Snapshot old = readSettled(name, timing.now() + SettleTime, timing);
    // A file held open may have taken half of that second to stand still; waiting for it once
    // more after it changed must not find the time already spent.
    const auto deadline = timing.now() + SettleTime;
    for (;;) {
        if (const Failure f = failureOf(old.state); f != Failure::None)
            return f;
        if (old.state == State::Regular && !old.writable)
            return Failure::ReadOnly;

        std::optional<QByteArray> bytes;
        TemporaryFile temp;
        try {
            bytes = merge(old);
            if (!bytes)
                return Failure::CannotWrite;
            if (*bytes == old.bytes)
                return Failure::None;
            if (!writeTemporary(old, *bytes, temp))
                return Failure::CannotWrite;
        } catch (const std::bad_alloc&) {
            return Failure::CannotWrite;
        }

        // The last look before the rename: the file must still be the one merged into.
        // A writer that opened it since is waited for like one that changed it; one that held
        // it open all along and left it still was waited for when it was read.
        bool changed = false;
        Snapshot now = readOnce(name, changed);
        changed = changed || (now.heldOpen && !old.heldOpen);
        if (!changed && sameFile(now, old)) {
            if (renameIntoPlace(temp, old, changed)) {
                temp.keep();
                syncDirectory(old.target);
                return Failure::None;
            }
            if (!changed)
                return Failure::CannotWrite;
        }
        if (timing.now() >= deadline)
            return Failure::KeepsChanging;
        timing.pause(RetryPause);
        // A file that someone holds open for writing is taken only once it has stood still:
        // a program that writes its file in chunks must not have the rest of them go to the
        // old file after the rename.
        old = changed || now.heldOpen ? readSettled(name, deadline, timing) : std::move(now);
    }
}

} // namespace ProfileFile
