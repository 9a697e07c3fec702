// SPDX-License-Identifier: GPL-3.0-or-later
#include "profile/ProfileFile.h"

#include "base/FileDescriptor.h"

#include <QFile>
#include <QRandomGenerator>

#include <chrono>
#include <new>
#include <thread>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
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

using Descriptor = FileDescriptor;

// A leftover older than this counts as abandoned where the file system offers no locks to
// tell a save at work from one that was killed.
constexpr qint64 AbandonedSeconds = 600;

// The fault a test installed; none in the program.
Fault& installedFault() {
    static Fault fault;
    return fault;
}

int faultAt(Step step, const QByteArray& target) {
    const Fault& fault = installedFault();
    return fault ? fault(step, target) : 0;
}

// A temporary file, removed unless it was renamed into place. It stays open, and locked, until
// then: removeLeftovers takes a file that nobody holds locked for one that a killed save left.
class TemporaryFile {
public:
    TemporaryFile() = default;
    ~TemporaryFile() {
        // Removed while still locked, so no one takes it for a leftover in between.
        if (!path_.isEmpty())
            ::unlink(path_.constData());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    void set(QByteArray path, int fd) {
        path_ = std::move(path);
        fd_.reset(fd);
    }
    int fd() const { return fd_.get(); }
    const QByteArray& path() const { return path_; }
    void keep() { path_.clear(); }

private:
    QByteArray path_;
    Descriptor fd_;
};

// The name of a temporary file for the file named `base`: ".<base>.<random>.tmp", the random
// part a 32-bit number in base 36, as QByteArray::number writes it (lower case, no leading 0).
QByteArray temporaryName(const QByteArray& base, quint32 random) {
    return '.' + base + '.' + QByteArray::number(random, 36) + ".tmp";
}

// Whether `entry` is a name that temporaryName gives for `base`, and no other.
bool isTemporaryName(QByteArrayView entry, const QByteArray& base) {
    const qsizetype prefix = base.size() + 2; // ".<base>."
    const qsizetype digits = entry.size() - prefix - 4;
    if (digits < 1 || digits > 7 || !entry.startsWith('.') || !entry.endsWith(".tmp"))
        return false;
    quint64 random = 0;
    for (const char c : entry.sliced(prefix, digits)) {
        const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'z' ? c - 'a' + 10 : -1;
        if (digit < 0)
            return false;
        random = random * 36 + quint64(digit);
    }
    return random <= 0xFFFFFFFFu && entry == temporaryName(base, quint32(random));
}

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
    s.error = r.error;
    if (r.error != 0)
        return s;

    // Non-blocking and not following a link: should the name have become a FIFO or a link
    // since it was looked at, the open neither hangs nor goes elsewhere.
    Descriptor fd(
        ::open(r.path.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
    if (!fd.valid()) {
        s.error = errno;
        changed = errno == ENOENT || errno == ELOOP;
        return s;
    }
    struct stat before {};
    if (::fstat(fd.get(), &before) != 0) {
        s.error = errno;
        return s;
    }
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
            s.error = errno;
            s.bytes = QByteArray();
            return s;
        }
        if (n == 0)
            break;
        got += n;
    }
    s.bytes.truncate(got);
    struct stat after {};
    if (::fstat(fd.get(), &after) != 0) {
        s.error = errno;
        return s;
    }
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
    const int fault = faultAt(Step::Access, r.path);
    const bool permitted =
        fault == 0 && ::faccessat(AT_FDCWD, r.path.constData(), W_OK, AT_EACCESS) == 0;
    s.error = permitted ? 0 : fault != 0 ? fault : errno;
    s.writable = (before.st_mode & 0222) != 0 && permitted;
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

// 0, or the errno of the write that failed.
int writeAll(int fd, const QByteArray& bytes, const QByteArray& target) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        if (const int e = faultAt(Step::Write, target))
            return e;
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            return ENOSPC; // nothing taken and no reason given: no room for it
        done += n;
    }
    return 0;
}

// Makes a temporary file beside the target, held open and locked in `temp`; 0 or an errno.
int createTemporary(const QByteArray& target, mode_t mode, TemporaryFile& temp) {
    const QByteArray dir = directoryOf(target);
    const QByteArray base = baseNameOf(target);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray path =
            dir + '/' + temporaryName(base, QRandomGenerator::global()->generate());
        if (const int e = faultAt(Step::CreateTemporary, target))
            return e;
        Descriptor fd(
            ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode));
        if (!fd.valid()) {
            if (errno == EEXIST)
                continue;
            return errno;
        }
        // Between the open and the lock, removeLeftovers may have taken the new file for a
        // leftover: it holds the lock then, or has removed the file already. Either way another
        // name is due. Where there are no locks at all, the file goes unlocked.
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
            continue;
        struct stat opened {
        }, named{};
        if (::fstat(fd.get(), &opened) != 0)
            return errno;
        if (::lstat(path.constData(), &named) != 0 || named.st_ino != opened.st_ino ||
            named.st_dev != opened.st_dev)
            continue;
        temp.set(path, fd.release());
        return 0;
    }
    return EEXIST;
}

// Writes `bytes` into a new file beside the target, with the old file's mode and owner, and
// flushes it to disk: a crash after the rename must not leave an empty file in the place of
// the other program's. 0, or the errno of the step that failed.
int writeTemporary(const Snapshot& old, const QByteArray& bytes, TemporaryFile& temp) {
    // A new file gets what the user's umask gives any new file; a replacement first stays
    // private and then takes the old file's bits.
    const bool replacing = old.state == State::Regular;
    if (const int e = createTemporary(old.target, replacing ? 0600 : 0666, temp))
        return e;
    const int fd = temp.fd();
    if (replacing) {
        struct stat st {};
        if (::fstat(fd, &st) == 0 && (st.st_uid != old.owner || st.st_gid != old.group)) {
            // Root keeps the owner; anyone else keeps at least the group where they belong to it.
            if (::fchown(fd, old.owner, old.group) != 0) {
                // Without the group too the file stays the writer's own, as a new one would.
                [[maybe_unused]] const int groupKept = ::fchown(fd, uid_t(-1), old.group);
            }
        }
        if (::fchmod(fd, mode_t(old.mode)) != 0)
            return errno;
    }
    if (const int e = writeAll(fd, bytes, old.target))
        return e;
    if (const int e = faultAt(Step::Flush, old.target))
        return e;
    return ::fsync(fd) == 0 ? 0 : errno;
}

// Renames the temporary file into place; a new file never replaces one that appeared in the
// meantime. 0, or the errno of the rename.
int renameIntoPlace(const TemporaryFile& temp, const Snapshot& old, bool& appeared) {
    appeared = false;
    if (const int e = faultAt(Step::Rename, old.target))
        return e;
    if (old.state == State::Missing) {
        if (::renameat2(AT_FDCWD, temp.path().constData(), AT_FDCWD, old.target.constData(),
                        RENAME_NOREPLACE) == 0)
            return 0;
        if (errno == EEXIST) {
            appeared = true;
            return EEXIST;
        }
        if (errno != EINVAL && errno != ENOSYS)
            return errno;
        // A file system without RENAME_NOREPLACE: checked as close to the rename as it gets.
        struct stat st {};
        if (::lstat(old.target.constData(), &st) == 0 || errno != ENOENT) {
            appeared = true;
            return EEXIST;
        }
    }
    return ::rename(temp.path().constData(), old.target.constData()) == 0 ? 0 : errno;
}

void syncDirectory(const QByteArray& path) {
    const Descriptor dir(::open(directoryOf(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.valid())
        (void)::fsync(dir.get());
}

// What an errno of a step that writes says to the operator.
Failure failureOfErrno(int error) {
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return Failure::NoSpace;
    case EROFS:
        return Failure::ReadOnlyFileSystem;
    // Creating and renaming are what the folder's permissions govern. Root meets these too:
    // EPERM for an immutable folder, EACCES where a security module or a server (NFS with
    // root_squash) refuses it what the mode bits would allow.
    case EACCES:
    case EPERM:
        return Failure::NoFolderPermission;
    case EIO:
        return Failure::IoError;
    default:
        return Failure::CannotWrite;
    }
}

// Why a snapshot cannot be merged into at all, if it cannot.
std::optional<Failure> failureOf(const Snapshot& file) {
    switch (file.state) {
    case State::NotRegular:
        return Failure::NotRegularFile;
    case State::TooLarge:
        return Failure::TooLarge;
    case State::Busy:
        return Failure::KeepsChanging;
    case State::Unreadable:
        if (file.error == EACCES || file.error == EPERM)
            return Failure::NoReadPermission;
        return file.error == EIO ? Failure::IoError : Failure::CannotWrite;
    case State::Regular:
    case State::Missing:
        break;
    }
    return std::nullopt;
}

// Why a regular file that is not writable is not.
Failure notWritable(const Snapshot& file) {
    if (file.error == EROFS)
        return Failure::ReadOnlyFileSystem;
    if ((file.mode & 0222) == 0)
        return Failure::ReadOnly;
    if (file.error == EACCES || file.error == EPERM)
        return Failure::NoFilePermission;
    return Failure::CannotWrite;
}

// Removes the leftovers of `base` in `dir`: regular files of temporaryName's naming that no
// save holds locked any more (or, without locks, that nobody has touched for a long while).
void removeLeftoversIn(const QByteArray& dir, const QByteArray& base) {
    const Descriptor dirFd(::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dirFd.valid())
        return;
    // The listing takes a descriptor of its own; the first stays for the look at each entry.
    Descriptor listed(::fcntl(dirFd.get(), F_DUPFD_CLOEXEC, 0));
    const std::unique_ptr<DIR, int (*)(DIR*)> entries(
        listed.valid() ? ::fdopendir(listed.get()) : nullptr, ::closedir);
    if (!entries)
        return;
    (void)listed.release(); // the listing closes it
    while (const struct dirent* entry = ::readdir(entries.get())) {
        const char* name = entry->d_name;
        if (!isTemporaryName(QByteArrayView(name), base))
            continue;
        struct stat named {};
        if (::fstatat(dirFd.get(), name, &named, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(named.st_mode))
            continue;
        const int flags = O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY;
        Descriptor fd(::openat(dirFd.get(), name, O_RDONLY | flags));
        if (!fd.valid() && errno == EACCES)
            fd.reset(::openat(dirFd.get(), name, O_WRONLY | flags));
        struct stat opened {};
        if (!fd.valid() || ::fstat(fd.get(), &opened) != 0 || opened.st_ino != named.st_ino ||
            opened.st_dev != named.st_dev)
            continue;
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
            if (errno == EWOULDBLOCK)
                continue; // a save at work
            struct timespec now {};
            ::clock_gettime(CLOCK_REALTIME, &now);
            if (now.tv_sec - opened.st_mtim.tv_sec < AbandonedSeconds)
                continue;
        }
        // Still the file that was locked: a name is never removed for what took its place.
        struct stat still {};
        if (::fstatat(dirFd.get(), name, &still, AT_SYMLINK_NOFOLLOW) == 0 &&
            still.st_ino == opened.st_ino && still.st_dev == opened.st_dev)
            (void)::unlinkat(dirFd.get(), name, 0);
    }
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

Replacement::Replacement(const QString& path, const Timing& timing)
    : name_(QFile::encodeName(path)), timing_(timing) {
    file_ = readSettled(name_, timing_.now() + SettleTime, timing_);
    // A file held open may have taken half of that second to stand still; waiting for it once
    // more after it changed must not find the time already spent.
    deadline_ = timing_.now() + SettleTime;
    if (!file_.target.isEmpty())
        removeLeftoversIn(directoryOf(file_.target), baseNameOf(file_.target));
    failure_ = failureOf(file_);
}

bool Replacement::put(const QByteArray& bytes) {
    if (failure_)
        return true;
    // Nothing to write is no write at all: a read-only file included.
    if (bytes == file_.bytes)
        return true;
    if (file_.state == State::Regular && !file_.writable) {
        failure_ = notWritable(file_);
        return true;
    }

    TemporaryFile temp;
    try {
        if (const int e = writeTemporary(file_, bytes, temp)) {
            failure_ = failureOfErrno(e);
            return true;
        }
    } catch (const std::bad_alloc&) {
        failure_ = Failure::TooLarge;
        return true;
    }

    // The last look before the rename: the file must still be the one merged into.
    // A writer that opened it since is waited for like one that changed it; one that held
    // it open all along and left it still was waited for when it was read.
    bool changed = false;
    Snapshot now = readOnce(name_, changed);
    changed = changed || (now.heldOpen && !file_.heldOpen);
    if (!changed && sameFile(now, file_)) {
        const int e = renameIntoPlace(temp, file_, changed);
        if (e == 0) {
            temp.keep();
            syncDirectory(file_.target);
            return true;
        }
        if (!changed) {
            failure_ = failureOfErrno(e);
            return true;
        }
    }
    if (timing_.now() >= deadline_) {
        failure_ = Failure::KeepsChanging;
        return true;
    }
    timing_.pause(RetryPause);
    // A file that someone holds open for writing is taken only once it has stood still:
    // a program that writes its file in chunks must not have the rest of them go to the
    // old file after the rename.
    file_ = changed || now.heldOpen ? readSettled(name_, deadline_, timing_) : std::move(now);
    failure_ = failureOf(file_);
    return failure_.has_value();
}

std::optional<Failure> replace(const QString& path, const Merge& merge, const Timing& timing) {
    Replacement replacement(path, timing);
    while (!replacement.failure()) {
        if (replacement.put(merge(replacement.file())))
            break;
    }
    return replacement.failure();
}

void removeLeftovers(const QString& path) {
    const Resolved r = resolve(QFile::encodeName(path));
    if (r.error == 0 || r.error == ENOENT)
        removeLeftoversIn(directoryOf(r.path), baseNameOf(r.path));
}

FaultOverride::FaultOverride(Fault fault) : previous_(std::move(installedFault())) {
    installedFault() = std::move(fault);
}

FaultOverride::~FaultOverride() {
    installedFault() = std::move(previous_);
}

} // namespace ProfileFile
