// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Test support for the sound device: point ALSA's PCM "default" at a device of the test's own
// (a `file` device that captures the raw samples played, or one that cannot open), and write
// sound files with libsndfile. Header-only; a test that includes it links PkgConfig::ALSA and
// PkgConfig::SNDFILE.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <alsa/asoundlib.h>
#include <sndfile.h>

#include <cstdlib>
#include <optional>
#include <type_traits>
#include <vector>

namespace testsupport {

// Replaces ALSA's whole configuration with `config` for its lifetime (ALSA_CONFIG_PATH), so
// neither the system's nor the user's sound setup takes part. alsa-lib caches its configuration
// per process; the cache is dropped on the way in and out so that the next PCM open reads the
// file in force. Not for use while a PCM is open. Instances nest.
class AlsaConfig {
public:
    explicit AlsaConfig(const QByteArray& config) {
        if (const char* previous = std::getenv("ALSA_CONFIG_PATH"))
            previous_ = QByteArray(previous);
        QFile file(confPath());
        if (file.open(QIODevice::WriteOnly) && file.write(config) == config.size())
            ok_ = file.flush();
        ::setenv("ALSA_CONFIG_PATH", QFile::encodeName(confPath()).constData(), 1);
        snd_config_update_free_global();
    }
    ~AlsaConfig() {
        if (previous_)
            ::setenv("ALSA_CONFIG_PATH", previous_->constData(), 1);
        else
            ::unsetenv("ALSA_CONFIG_PATH");
        snd_config_update_free_global();
    }
    AlsaConfig(const AlsaConfig&) = delete;
    AlsaConfig& operator=(const AlsaConfig&) = delete;

    bool isValid() const { return ok_ && dir_.isValid(); }
    // A directory for the device's files, removed with the object.
    QString dir() const { return dir_.path(); }

    // ALSA's string syntax: the path in double quotes, with backslashes and quotes escaped.
    static QByteArray quoted(const QString& path) {
        QByteArray out = QFile::encodeName(path);
        out.replace('\\', "\\\\").replace('"', "\\\"");
        return '"' + out + '"';
    }

private:
    QString confPath() const { return dir_.filePath(QStringLiteral("asound.conf")); }

    QTemporaryDir dir_;
    std::optional<QByteArray> previous_;
    bool ok_ = false;
};

// "default" writes every sample played, raw and interleaved, into `file` and passes it on to a
// null device. Neither paces playback at real time, so a play returns as soon as it is written.
inline QByteArray alsaFileDeviceConfig(const QString& file) {
    return "pcm.!default {\n"
           "  type file\n"
           "  slave.pcm { type null }\n"
           "  file " +
           AlsaConfig::quoted(file) +
           "\n"
           "  format \"raw\"\n"
           "}\n";
}

// Captures what is played on "default" into a file in a temporary directory.
class AlsaCapture {
public:
    AlsaCapture() : config_(alsaFileDeviceConfig(path())) {}

    bool isValid() const { return config_.isValid(); }
    // The file the device writes; it appears when a PCM is set up and is rewritten by each.
    QString path() const { return dir_.filePath(QStringLiteral("capture.raw")); }
    bool hasCaptured() const { return QFile::exists(path()); }
    // The raw bytes of the last PCM set up (complete once it was closed).
    QByteArray captured() const {
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    void clear() const { QFile::remove(path()); }

private:
    QTemporaryDir dir_; // made before config_, which names a file in it
    AlsaConfig config_;
};

// "default" names a sound card that does not exist, so opening the PCM fails (as on a machine
// without sound); the error text is ALSA's own.
class AlsaNoDevice {
public:
    AlsaNoDevice() : config_("pcm.!default {\n  type hw\n  card 99\n}\n") {}
    bool isValid() const { return config_.isValid(); }

private:
    AlsaConfig config_;
};

// Writes a sound file with libsndfile. `sfFormat` is a libsndfile major and sub format (e.g.
// SF_FORMAT_WAV | SF_FORMAT_PCM_16); `samples` are interleaved, given as short, int or float and
// converted by libsndfile as on every write of that type (int: the top bits count for formats of
// fewer than 32 bits). Returns false when the file could not be written in full.
template <typename SampleT>
bool writeSoundFile(const QString& path, int rate, int channels, int sfFormat,
                    const std::vector<SampleT>& samples) {
    static_assert(std::is_same_v<SampleT, short> || std::is_same_v<SampleT, int> ||
                      std::is_same_v<SampleT, float>,
                  "libsndfile writes short, int or float");
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = sfFormat;
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (!file)
        return false;
    const auto count = static_cast<sf_count_t>(samples.size());
    sf_count_t written = 0;
    if constexpr (std::is_same_v<SampleT, short>)
        written = sf_write_short(file, samples.data(), count);
    else if constexpr (std::is_same_v<SampleT, int>)
        written = sf_write_int(file, samples.data(), count);
    else
        written = sf_write_float(file, samples.data(), count);
    return sf_close(file) == 0 && written == count;
}

// A tone that is nowhere silent, so the recording shows where it begins and ends.
inline std::vector<short> loudTone(int frames) {
    std::vector<short> s(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i)
        s[static_cast<size_t>(i)] = static_cast<short>(4000 + (i * 37) % 8000);
    return s;
}

inline QByteArray bytesOf(const std::vector<short>& samples) {
    return {reinterpret_cast<const char*>(samples.data()),
            static_cast<qsizetype>(samples.size() * sizeof(short))};
}

} // namespace testsupport
