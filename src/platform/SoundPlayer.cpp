#include "platform/SoundPlayer.h"
#include "platform/Errors.h"

#include <QFile>

#include <alsa/asoundlib.h>
#include <sndfile.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Frames decoded and written at a time. Small enough that the first frames reach ALSA at once
// even for a long file, large enough that a play is not dominated by calls.
constexpr sf_count_t ChunkFrames = 4096;

// The buffer ALSA keeps ahead of the speaker, in microseconds.
constexpr unsigned LatencyUs = 200'000;
// How much longer than the sound itself a play may take before the device counts as stalled
// (a sound server that hangs): the clock must not stand still for good.
constexpr std::chrono::seconds StallMargin{3};

void ignoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

// alsa-lib prints its complaints on stderr; the message box tells the operator all there is.
void silenceAlsa() {
    static std::once_flag once;
    std::call_once(once, [] { snd_lib_error_set_handler(ignoreAlsaError); });
}

class UniqueFd {
public:
    explicit UniqueFd(int fd = -1) noexcept : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        UniqueFd(std::move(other)).swap(*this);
        return *this;
    }
    ~UniqueFd() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    void swap(UniqueFd& other) noexcept { std::swap(fd_, other.fd_); }
    int get() const noexcept { return fd_; }

private:
    int fd_;
};

struct SndfileCloser {
    void operator()(SNDFILE* file) const noexcept { sf_close(file); }
};
using SndfileHandle = std::unique_ptr<SNDFILE, SndfileCloser>;

struct PcmCloser {
    void operator()(snd_pcm_t* pcm) const noexcept { snd_pcm_close(pcm); }
};
using PcmHandle = std::unique_ptr<snd_pcm_t, PcmCloser>;

[[noreturn]] void fail(const QString& message) {
    throw EMCIDeviceError(message);
}

QString alsaText(int err) {
    const char* text = snd_strerror(err);
    return text && *text ? QString::fromLocal8Bit(text) : u"Unbekannter Fehlercode"_s;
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

// The sample format in which the file's samples reach ALSA, and how libsndfile decodes into it.
enum class Sample { S16, S32, Float };

snd_pcm_format_t alsaFormat(Sample sample) {
    switch (sample) {
    case Sample::S16:
        return SND_PCM_FORMAT_S16;
    case Sample::S32:
        return SND_PCM_FORMAT_S32;
    case Sample::Float:
        return SND_PCM_FORMAT_FLOAT;
    }
    return SND_PCM_FORMAT_S16;
}

std::size_t sampleBytes(Sample sample) {
    return sample == Sample::S16 ? 2 : 4;
}

// Formats the device is asked for, best first: one that carries the file's samples without loss
// (a 16-bit file comes out bit for bit), then the others, which ALSA may be able to take instead.
std::array<Sample, 3> preferredSamples(int sfFormat) {
    switch (sfFormat & SF_FORMAT_SUBMASK) {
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

// Opens the file without following it into a hang: a FIFO or a device would block or never end,
// so only regular files are taken.
UniqueFd openRegularFile(const QString& path) {
    if (path.isEmpty())
        fail(u"Es ist keine Sounddatei angegeben."_s);
    const QByteArray name = QFile::encodeName(path);
    UniqueFd fd(::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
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

class AlsaSoundDevice final : public SoundDevice {
public:
    explicit AlsaSoundDevice(AlsaSoundOptions options) : options_(std::move(options)) {}
    ~AlsaSoundDevice() override { close(); }

    void open(const QString& path) override {
        close();
        silenceAlsa();

        // Everything is built up in locals and kept only when all of it worked, so a failed
        // open leaves nothing open.
        UniqueFd fd = openRegularFile(path);
        SF_INFO info{};
        SndfileHandle file(sf_open_fd(fd.get(), SFM_READ, &info, SF_FALSE));
        if (!file) {
            if (sf_error(nullptr) == SF_ERR_SYSTEM)
                failUnreadable(path);
            failNotPlayable(path);
        }
        if (info.channels < 1 || info.samplerate < 1 || info.frames <= 0)
            failNotPlayable(path);
        // A float file read as integers would wrap around where it goes beyond full scale.
        sf_command(file.get(), SFC_SET_CLIPPING, nullptr, SF_TRUE);

        snd_pcm_t* rawPcm = nullptr;
        int err = snd_pcm_open(&rawPcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
        if (err < 0)
            fail(u"Kein Audiogerät verfügbar: %1"_s.arg(alsaText(err)));
        PcmHandle pcm(rawPcm);
        // Opened without blocking, so that a device held by another program fails here instead
        // of stopping the clock until it is free. It stays so: the play waits for the device
        // itself, up to a deadline.

        const Sample sample = chooseSample(pcm.get(), info.format, path);
        err = snd_pcm_set_params(pcm.get(), alsaFormat(sample), SND_PCM_ACCESS_RW_INTERLEAVED,
                                 static_cast<unsigned>(info.channels),
                                 static_cast<unsigned>(info.samplerate), 1, LatencyUs);
        if (err < 0)
            failCannotPlay(path, err);

        fd_ = std::move(fd);
        file_ = std::move(file);
        pcm_ = std::move(pcm);
        sample_ = sample;
        channels_ = info.channels;
        length_ = std::chrono::milliseconds(info.frames * 1000 / info.samplerate);
        buffer_.resize(static_cast<std::size_t>(ChunkFrames) * static_cast<std::size_t>(channels_) *
                       sampleBytes(sample_));
        // The first chunk is decoded now: a file whose header promises frames it does not hold
        // is found out before the caller plays, and the play starts without waiting.
        pending_ = readChunk();
        if (pending_ <= 0) {
            close();
            failNotPlayable(path);
        }
        fresh_ = true;
    }

    void play() override {
        if (!pcm_)
            return;
        if (!fresh_ && !rewind())
            return;
        fresh_ = false;
        deadline_ = std::chrono::steady_clock::now() + length_ + StallMargin;
        bool first = true;
        while (pending_ > 0) {
            if (!writeAll(pending_)) {
                snd_pcm_drop(pcm_.get());
                return;
            }
            if (first && options_.firstFramesWritten)
                options_.firstFramesWritten();
            first = false;
            pending_ = readChunk();
        }
        drain();
    }

    void close() noexcept override {
        pcm_.reset();
        file_.reset();
        fd_ = UniqueFd();
        pending_ = 0;
        fresh_ = false;
    }

private:
    [[noreturn]] static void failCannotPlay(const QString& path, int err) {
        fail(u"Das Audiogerät kann „%1“ nicht abspielen: %2"_s.arg(path, alsaText(err)));
    }

    static Sample chooseSample(snd_pcm_t* pcm, int sfFormat, const QString& path) {
        snd_pcm_hw_params_t* params = nullptr;
        snd_pcm_hw_params_alloca(&params);
        const int err = snd_pcm_hw_params_any(pcm, params);
        if (err < 0)
            fail(u"Kein Audiogerät verfügbar: %1"_s.arg(alsaText(err)));
        for (const Sample sample : preferredSamples(sfFormat)) {
            if (snd_pcm_hw_params_test_format(pcm, params, alsaFormat(sample)) == 0)
                return sample;
        }
        failCannotPlay(path, -EINVAL);
    }

    // Decodes the next chunk into buffer_; the number of frames, 0 at the end or on an error.
    sf_count_t readChunk() noexcept {
        switch (sample_) {
        case Sample::S16:
            return sf_readf_short(file_.get(), reinterpret_cast<short*>(buffer_.data()),
                                  ChunkFrames);
        case Sample::S32:
            return sf_readf_int(file_.get(), reinterpret_cast<int*>(buffer_.data()), ChunkFrames);
        case Sample::Float:
            return sf_readf_float(file_.get(), reinterpret_cast<float*>(buffer_.data()),
                                  ChunkFrames);
        }
        return 0;
    }

    // A second play of one open starts again from the beginning.
    bool rewind() noexcept {
        if (sf_seek(file_.get(), 0, SEEK_SET) != 0)
            return false;
        if (snd_pcm_prepare(pcm_.get()) < 0)
            return false;
        pending_ = readChunk();
        return pending_ > 0;
    }

    bool pastDeadline() const { return std::chrono::steady_clock::now() >= deadline_; }

    int msToDeadline() const {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline_ - std::chrono::steady_clock::now());
        return static_cast<int>(std::max<qint64>(0, left.count()));
    }

    // Waits until the sound has been played out, or drops it at the deadline.
    void drain() noexcept {
        if (snd_pcm_drain(pcm_.get()) != -EAGAIN)
            return;
        for (;;) {
            // Some plugins (dmix) bring their state up to date only when asked how far they are.
            snd_pcm_avail_update(pcm_.get());
            if (snd_pcm_state(pcm_.get()) != SND_PCM_STATE_DRAINING)
                return;
            if (pastDeadline()) {
                snd_pcm_drop(pcm_.get());
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    bool writeAll(sf_count_t frames) noexcept {
        const std::size_t frameBytes = static_cast<std::size_t>(channels_) * sampleBytes(sample_);
        const std::byte* data = buffer_.data();
        auto left = static_cast<snd_pcm_uframes_t>(frames);
        while (left > 0) {
            const snd_pcm_sframes_t written = snd_pcm_writei(pcm_.get(), data, left);
            // No room (0 from a stream that has not started yet, or -EAGAIN).
            if (written == -EAGAIN || written == 0) {
                // The device's buffer is full: wait for room, but not past the deadline.
                if (pastDeadline() || snd_pcm_wait(pcm_.get(), msToDeadline()) == 0)
                    return false;
                continue;
            }
            if (written < 0) {
                // An underrun (the thread was held up) or a suspend is got over; anything else
                // ends the play.
                if (snd_pcm_recover(pcm_.get(), static_cast<int>(written), 1) < 0)
                    return false;
                continue;
            }
            data += static_cast<std::size_t>(written) * frameBytes;
            left -= static_cast<snd_pcm_uframes_t>(written);
        }
        return true;
    }

    AlsaSoundOptions options_;
    // Declared in this order so that libsndfile lets go of the descriptor before it is closed.
    UniqueFd fd_;
    SndfileHandle file_;
    PcmHandle pcm_;
    Sample sample_ = Sample::S16;
    int channels_ = 0;
    std::vector<std::byte> buffer_;
    sf_count_t pending_ = 0; // frames decoded in buffer_ and not yet written
    std::chrono::milliseconds length_{0};
    std::chrono::steady_clock::time_point deadline_;
    bool fresh_ = false; // opened and not yet played
};

} // namespace

std::unique_ptr<SoundDevice> makeAlsaSoundDevice() {
    return makeAlsaSoundDevice({});
}

std::unique_ptr<SoundDevice> makeAlsaSoundDevice(AlsaSoundOptions options) {
    return std::make_unique<AlsaSoundDevice>(std::move(options));
}
