// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound/SoundFile.h"

#include "base/Errors.h"

#include <QFile>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

[[noreturn]] void fail(const QString& message) {
    throw EMCIDeviceError(message);
}
[[noreturn]] void failNotFound(const QString& path) {
    fail(u"Die Datei „%1“ wurde nicht gefunden."_s.arg(path));
}
[[noreturn]] void failUnreadable(const QString& path) {
    fail(u"Die Datei „%1“ kann nicht gelesen werden."_s.arg(path));
}
[[noreturn]] void failNotPlayable(const QString& path) {
    fail(u"„%1“ ist keine abspielbare Sounddatei."_s.arg(path));
}

// The functions of libsndfile, from the library loaded the first time a file is opened.
struct Sndfile {
    decltype(&::sf_open_fd) open_fd = nullptr;
    decltype(&::sf_error) error = nullptr;
    decltype(&::sf_command) command = nullptr;
    decltype(&::sf_close) close = nullptr;
    decltype(&::sf_seek) seek = nullptr;
    decltype(&::sf_readf_short) readf_short = nullptr;
    decltype(&::sf_readf_int) readf_int = nullptr;
    decltype(&::sf_readf_float) readf_float = nullptr;
    QString failure; // why it could not be loaded
};

template <class F> bool resolve(void* library, const char* name, F& f) {
    f = reinterpret_cast<F>(::dlsym(library, name));
    return f != nullptr;
}

const Sndfile& sndfile() {
    static Sndfile lib;
    static std::once_flag loaded;
    std::call_once(loaded, [] {
        // Kept for the program's life: a file may be decoding on the sound thread.
        void* library = ::dlopen("libsndfile.so.1", RTLD_NOW | RTLD_LOCAL);
        if (!library || !resolve(library, "sf_open_fd", lib.open_fd) ||
            !resolve(library, "sf_error", lib.error) ||
            !resolve(library, "sf_command", lib.command) ||
            !resolve(library, "sf_close", lib.close) || !resolve(library, "sf_seek", lib.seek) ||
            !resolve(library, "sf_readf_short", lib.readf_short) ||
            !resolve(library, "sf_readf_int", lib.readf_int) ||
            !resolve(library, "sf_readf_float", lib.readf_float)) {
            const char* why = ::dlerror();
            lib.failure = QString::fromLocal8Bit(why ? why : "libsndfile.so.1");
            lib.open_fd = nullptr;
        }
    });
    return lib;
}

// Opens the file without following it into a hang: a FIFO or a device would block or never end,
// so only regular files are taken.
FileDescriptor openRegularFile(const QString& path) {
    if (path.isEmpty())
        fail(u"Es ist keine Sounddatei angegeben."_s);
    const QByteArray name = QFile::encodeName(path);
    FileDescriptor fd(::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.get() < 0) {
        switch (errno) {
        case ENOENT:
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP:
            failNotFound(path);
        case EACCES:
        case EPERM:
            failUnreadable(path);
        default:
            fail(u"Unbekannter Fehlercode"_s);
        }
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        failUnreadable(path);
    if (!S_ISREG(st.st_mode))
        failNotPlayable(path);
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags >= 0)
        ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

} // namespace

std::size_t sampleBytes(Sample sample) {
    return sample == Sample::S16 ? 2 : 4;
}

void SoundFile::SndfileCloser::operator()(SNDFILE* file) const noexcept {
    sndfile().close(file);
}

SoundFile::SoundFile(const QString& path) : path_(path), fd_(openRegularFile(path)) {
    const Sndfile& lib = sndfile();
    if (!lib.open_fd)
        fail(u"„%1“ kann nicht abgespielt werden: die Bibliothek libsndfile fehlt (%2)."_s.arg(
            path, lib.failure));
    file_.reset(lib.open_fd(fd_.get(), SFM_READ, &info_, SF_FALSE));
    if (!file_) {
        if (lib.error(nullptr) == SF_ERR_SYSTEM)
            failUnreadable(path);
        failNotPlayable(path);
    }
    if (info_.channels < 1 || info_.samplerate < 1 || info_.frames <= 0)
        failNotPlayable(path);
    // A float file read as integers would wrap around where it goes beyond full scale.
    lib.command(file_.get(), SFC_SET_CLIPPING, nullptr, SF_TRUE);
    sample_ = preferredSamples().front();
    // The first chunk is decoded now: a file whose header promises frames it does not hold is
    // found out before anything is played.
    pending_ = read(sample_);
    if (pending_ <= 0)
        failNotPlayable(path);
}

SoundFile::~SoundFile() = default;

std::chrono::milliseconds SoundFile::length() const {
    return std::chrono::milliseconds(info_.frames * 1000 / info_.samplerate);
}

std::array<Sample, 3> SoundFile::preferredSamples() const {
    switch (info_.format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_24:
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_DWVW_24:
    case SF_FORMAT_ALAC_20:
    case SF_FORMAT_ALAC_24:
    case SF_FORMAT_ALAC_32:
        return {Sample::S32, Sample::Float, Sample::S16};
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE:
    case SF_FORMAT_VORBIS:
    case SF_FORMAT_OPUS:
    case SF_FORMAT_MPEG_LAYER_I:
    case SF_FORMAT_MPEG_LAYER_II:
    case SF_FORMAT_MPEG_LAYER_III:
        return {Sample::Float, Sample::S32, Sample::S16};
    default:
        return {Sample::S16, Sample::S32, Sample::Float};
    }
}

sf_count_t SoundFile::next(Sample sample) noexcept {
    if (pending_ > 0 && sample == sample_)
        return std::exchange(pending_, 0);
    if (pending_ > 0) {
        // The device took another format than the first choice: decode the start again.
        pending_ = 0;
        if (sndfile().seek(file_.get(), 0, SEEK_SET) != 0)
            return 0;
    }
    sample_ = sample;
    return read(sample);
}

sf_count_t SoundFile::read(Sample sample) noexcept {
    buffer_.resize(static_cast<std::size_t>(ChunkFrames) * static_cast<std::size_t>(channels()) *
                   sampleBytes(sample));
    const Sndfile& lib = sndfile();
    switch (sample) {
    case Sample::S16:
        return lib.readf_short(file_.get(), reinterpret_cast<short*>(buffer_.data()), ChunkFrames);
    case Sample::S32:
        return lib.readf_int(file_.get(), reinterpret_cast<int*>(buffer_.data()), ChunkFrames);
    case Sample::Float:
        return lib.readf_float(file_.get(), reinterpret_cast<float*>(buffer_.data()), ChunkFrames);
    }
    return 0;
}
