// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// ProfileFile: reading and replacing an INI file that belongs to another program, so that the
// clock never hangs on what lies under the file's name and never renames over bytes it did not
// read.
//
// Only regular files count. A symbolic link counts by its target (followed by hand, so that a
// loop is refused and a replacement goes to the target, keeping the link); a FIFO, a device, a
// socket or a directory reads as "not a regular file" and is never opened for reading in a way
// that could block, nor renamed over. Reads are bounded in size.
//
// Another program may be rewriting the file in place while the clock reads or saves it. A read
// is taken only once the file held still while it was read and nobody has it open for writing
// (a read lease is asked for and at once given back; where the file system refuses leases, a
// modification within the last tenth of a second counts as a writer at work), or, for a
// program that keeps the file open, once it has stood still for half a second. A replacement
// checks, just before its rename, that the file is still the one it merged into: the same
// device, inode, size, modification time to the nanosecond and bytes. Otherwise it reads and
// merges again. A file that does not settle within about a second fails. What is left is the
// moment between that last check and the rename itself; no file system offers a rename that
// is conditional on the old file.

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace ProfileFile {

// What lies under the file's name.
enum class State {
    Regular,    // a regular file, read whole into `bytes`
    Missing,    // nothing (or a symbolic link to nothing): a save creates the file
    NotRegular, // a directory, FIFO, device, socket, or a symbolic link that loops
    Unreadable, // a regular file that could not be read (permissions, an I/O error)
    TooLarge,   // a regular file larger than any INI file the clock would read
    Busy,       // a regular file that kept changing while it was read
};

// The file as it was read; compared again just before a replacement.
struct Identity {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 mtimeSeconds = 0;
    qint64 mtimeNanoseconds = 0;
    bool operator==(const Identity&) const = default;
};

struct Snapshot {
    State state = State::Missing;
    QByteArray bytes;  // the file's bytes when it is Regular
    QByteArray target; // where the name leads after its symbolic links: what a save replaces
    Identity identity;
    unsigned mode = 0; // permission bits, kept by a replacement
    unsigned owner = 0, group = 0;
    bool writable = false; // by its mode bits and for this user: a save must not replace it
    bool heldOpen = false; // another program holds it open for writing, but it stood still
    int error = 0;         // errno of what made it Unreadable, or of why it is not writable
};

// The largest file that is read: far above any real INI file, far below what would exhaust
// memory.
inline constexpr qint64 MaxFileSize = qint64(128) << 20;

// The clock that a read or a replacement waits by, and its pause between two looks at the file:
// the steady clock and a sleep, or in tests a clock of their own that no real time passes on.
struct Timing {
    std::function<std::chrono::steady_clock::time_point()> now;
    std::function<void(std::chrono::milliseconds)> pause;
};

// The steady clock and std::this_thread::sleep_for.
const Timing& realTiming();

// Reads the file at `path`, waiting up to about a second for it to settle.
Snapshot read(const QString& path, const Timing& timing = realTiming());

// Why a replacement failed: what the file, its folder or the disk would not allow.
enum class Failure {
    NotRegularFile,     // something other than a regular file stands under the name
    TooLarge,           // the file is larger than MaxFileSize, or than memory allows
    KeepsChanging,      // another program kept writing the file for about a second
    ReadOnly,           // its mode bits allow no writing: its owner means it so, even for root
    NoReadPermission,   // the file may not be read by this user
    NoFilePermission,   // the file may not be written by this user (or it is immutable)
    NoFolderPermission, // no file may be made or renamed in its folder (EACCES, EPERM)
    NoSpace,            // the disk or the user's quota is full (ENOSPC, EDQUOT)
    ReadOnlyFileSystem, // the file system is mounted read-only (EROFS)
    IoError,            // the disk reported an input/output error (EIO)
    CannotWrite,        // anything else
};

// Replaces the file at `path` with new bytes made from what it holds at that moment: a
// temporary file beside the target, written, given the old file's mode and owner (as far as
// this user may), flushed to disk, and renamed over the old file only while that is still the
// file merged into. Bytes equal to the old ones leave the file untouched, a read-only one
// included. On failure the old file is exactly as it was and no temporary file is left behind;
// temporary files that an earlier save left (a process killed in the middle of it) are removed
// first (removeLeftovers).
// The first settled reading may take up to about a second; the replacement itself then has
// another second, so that a program holding the file open that rewrites it meanwhile can be
// waited for until it stands still again.
//
// The caller merges, so that its own reasons to refuse stay its own:
//     Replacement r(path);
//     for (;;) {
//         if (r.failure()) ...;          // the file cannot be replaced
//         bytes = merge(r.file());       // or refuse here, for a reason of the caller's
//         if (r.put(bytes)) ...;         // done: in place, or r.failure() says why not
//     }                                  // otherwise the file changed: merge again
class Replacement {
public:
    explicit Replacement(const QString& path, const Timing& timing = realTiming());
    Replacement(const Replacement&) = delete;
    Replacement& operator=(const Replacement&) = delete;

    // The file to merge into, as it stands now: Regular or Missing while failure() is empty.
    const Snapshot& file() const { return file_; }
    // Why the file cannot be replaced; empty while a merge is due and once the bytes are in place.
    std::optional<Failure> failure() const { return failure_; }
    // Puts `bytes` merged from file() in its place. True when that is done: the bytes are in
    // place, or failure() tells why they are not. False when the file changed meanwhile: file()
    // is then the new one, to merge into again.
    [[nodiscard]] bool put(const QByteArray& bytes);

private:
    QByteArray name_;
    Timing timing_;
    Snapshot file_;
    std::chrono::steady_clock::time_point deadline_;
    std::optional<Failure> failure_;
};

// Gives the new bytes for the file as it is now. Called again with a fresh snapshot when the
// file changed meanwhile; only Regular and Missing snapshots are given to it.
using Merge = std::function<QByteArray(const Snapshot&)>;

// A Replacement for a merge that never refuses: empty when the bytes are in place.
std::optional<Failure> replace(const QString& path, const Merge& merge,
                               const Timing& timing = realTiming());

// Removes what earlier saves of the file at `path` left behind: the temporary files of exactly
// this module's naming beside the file (after its symbolic links), ".<name>.<random>.tmp",
// that no process is writing any more. Every other file stays, whatever its name.
void removeLeftovers(const QString& path);

// The steps of reading and replacing a file that can fail for reasons of the disk. Tests make
// them fail as a full or read-only disk would, or stop a process in the middle of a save.
enum class Step {
    Access,          // whether this user may write the file that is there
    CreateTemporary, // the temporary file beside it
    Write,           // each write into the temporary file
    Flush,           // its flush to the disk
    Rename,          // the rename over the file
};

// Runs before each step, with the file it is for (after its symbolic links); an errno it gives
// makes the step fail with that errno, 0 lets it run.
using Fault = std::function<int(Step, const QByteArray& target)>;

// Installs a fault for its lifetime (tests only).
class FaultOverride {
public:
    explicit FaultOverride(Fault fault);
    ~FaultOverride();
    FaultOverride(const FaultOverride&) = delete;
    FaultOverride& operator=(const FaultOverride&) = delete;

private:
    Fault previous_;
};

} // namespace ProfileFile
