// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// An alarm file opened for decoding with libsndfile: the checks that it is a playable sound
// (done at once, on the thread that opens it, since they only read the file's header and first
// frames) and the decoding of its frames in chunks, in the sample format the device took.
// libsndfile and its codecs' libraries (FLAC, Vorbis, Opus, MPEG: eight libraries, some 0.8 MiB)
// are loaded with the first file opened, which the clock does two seconds before its first
// alarm, not at every start.

#include "base/FileDescriptor.h"

#include <QString>

#include <sndfile.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <memory>
#include <vector>

// The sample format in which the file's samples reach the device.
enum class Sample { S16, S32, Float };

std::size_t sampleBytes(Sample sample);

class SoundFile {
public:
    // Frames decoded at a time: small enough that the first frames reach the device at once
    // even for a long file, large enough that a play is not dominated by calls.
    static constexpr sf_count_t ChunkFrames = 4096;

    // Opens `path` (a Linux path) and decodes its first chunk. A file that is missing,
    // unreadable or not a playable sound throws EMCIDeviceError with a German message naming it.
    explicit SoundFile(const QString& path);
    ~SoundFile();
    SoundFile(const SoundFile&) = delete;
    SoundFile& operator=(const SoundFile&) = delete;

    const QString& path() const { return path_; }
    int rate() const { return info_.samplerate; }
    int channels() const { return info_.channels; }
    std::chrono::milliseconds length() const;
    // Sample formats to ask the device for, best first: one that carries the file's samples
    // without loss (a 16-bit file comes out bit for bit), then the others.
    std::array<Sample, 3> preferredSamples() const;

    // Decodes into `sample`; the first call decides it, and the chunk decoded at the open is
    // converted then. Gives the frames of the next chunk (0 at the end or on an error); the
    // samples are in data().
    sf_count_t next(Sample sample) noexcept;
    const std::byte* data() const { return buffer_.data(); }

private:
    sf_count_t read(Sample sample) noexcept;

    struct SndfileCloser {
        void operator()(SNDFILE* file) const noexcept;
    };

    QString path_;
    // Declared in this order so that libsndfile lets go of the descriptor before it is closed.
    FileDescriptor fd_;
    std::unique_ptr<SNDFILE, SndfileCloser> file_;
    SF_INFO info_{};
    std::vector<std::byte> buffer_;
    Sample sample_ = Sample::S16;
    // The chunk decoded at the open, not yet handed out.
    sf_count_t pending_ = 0;
};
