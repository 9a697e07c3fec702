// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A file descriptor that is closed with its owner: the one holder for every descriptor the
// program opens itself (the INI files and their directory, the alarm file, the tick's timerfd).

#include <utility>

class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) noexcept : fd_(fd) {}
    FileDescriptor(FileDescriptor&& other) noexcept;
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    ~FileDescriptor() { reset(); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const noexcept { return fd_; }
    bool valid() const noexcept { return fd_ >= 0; }
    // Closes now and tells whether the close succeeded: for a written file, the last chance to
    // hear of an I/O error. Holding none counts as success.
    bool close() noexcept;
    // Closes the one held, if any, and holds `fd` from now on.
    void reset(int fd = -1) noexcept;
    // Gives the descriptor up to the caller, who closes it; none is held after.
    int release() noexcept { return std::exchange(fd_, -1); }

private:
    int fd_;
};
