// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound/SoundFile.h"

#include "base/Errors.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

SoundFile::SoundFile(const QString& path) : path_(path), fd_(openRegularFile(path)) {
    file_.reset(sf_open_fd(fd_.get(), SFM_READ, &info_, SF_FALSE));
    if (!file_) {
        if (sf_error(nullptr) == SF_ERR_SYSTEM)
            failUnreadable(path);
        failNotPlayable(path);
    }
    if (info_.channels < 1 || info_.samplerate < 1 || info_.frames <= 0)
        failNotPlayable(path);
    // A float file read as integers would wrap around where it goes beyond full scale.
    sf_command(file_.get(), SFC_SET_CLIPPING, nullptr, SF_TRUE);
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
        if (sf_seek(file_.get(), 0, SEEK_SET) != 0)
            return 0;
    }
    sample_ = sample;
    return read(sample);
}

sf_count_t SoundFile::read(Sample sample) noexcept {
    buffer_.resize(static_cast<std::size_t>(ChunkFrames) * static_cast<std::size_t>(channels()) *
                   sampleBytes(sample));
    switch (sample) {
    case Sample::S16:
        return sf_readf_short(file_.get(), reinterpret_cast<short*>(buffer_.data()), ChunkFrames);
    case Sample::S32:
        return sf_readf_int(file_.get(), reinterpret_cast<int*>(buffer_.data()), ChunkFrames);
    case Sample::Float:
        return sf_readf_float(file_.get(), reinterpret_cast<float*>(buffer_.data()), ChunkFrames);
    }
    return 0;
}
