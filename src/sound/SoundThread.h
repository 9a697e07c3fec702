// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The sound thread: one thread per alarm owns the ALSA device "default" from its open to its
// close. Open, write, drain and close of a sound server can block for seconds, or for good when
// the server hangs, so none of them may run on the thread that draws the clock. The clock talks
// to the thread only through a SoundJob; a thread that stops answering is left behind with its
// job, and the next alarm starts a fresh one.

#include "sound/SoundFile.h"

#include <QString>

#include <array>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// The device's buffer and how far ahead of the speaker the thread keeps it filled. A short
// queue is what makes the alarm prompt: the sound is written behind whatever silence is queued.
// Measured on PulseAudio (bench/alarm_onset): with 10 ms of silence ahead the alarm is heard
// 10-14 ms after the period end's boundary on a running, an idle and a suspended sink, and
// whole; with 20 ms, 18-24 ms. The sound itself then fills the whole buffer.
struct SoundTiming {
    unsigned bufferUs = 100'000;
    unsigned periodUs = 5'000;
    // While the device waits for the sound it is kept playing silence this far ahead.
    unsigned silenceAheadUs = 10'000;
    // How long a woken device waits for its sound before it closes on its own.
    std::chrono::milliseconds wakeLimit{5'000};
    // A device woken this long before the alarm and still not open counts as one that does not
    // answer (the clock wakes it a second or two ahead; a healthy one opens in milliseconds).
    std::chrono::milliseconds answerWithin{500};
    // How much longer than the sound a play may take before the device counts as stalled (a
    // sound server that takes no more data): the clock then goes on without it.
    std::chrono::milliseconds endMargin{3'000};
    // Called on the sound thread right after the sound's first frames went to the device.
    std::function<void()> firstFramesWritten;
};

// What the device is opened for: the file's rate and channels, and the sample formats to try.
struct SoundFormat {
    int rate = 0;
    int channels = 0;
    std::array<Sample, 3> samples{};
    bool operator==(const SoundFormat&) const = default;
};

// The state one sound thread shares with the clock. Everything in it is guarded by `mutex`.
struct SoundJob {
    enum class Stage {
        Opening, // the device is being opened
        Waiting, // open and playing silence, waiting for the sound
        Playing, // the sound is being written or drained
        Ended,   // the sound is over (or never came); the device is being closed
        Finished // the thread is done
    };

    std::mutex mutex;
    std::condition_variable changed;
    // Asked by the clock.
    std::unique_ptr<SoundFile> sound; // handed over to be played
    bool stop = false;                // silence at once, close, end
    // Told by the thread.
    Stage stage = Stage::Opening;
    std::optional<QString> failure; // why the device could not play

    // Starts a detached thread that opens the device for `format` and then plays `sound`, or,
    // when null, silence until a sound is handed over.
    static std::shared_ptr<SoundJob> start(const SoundFormat& format, const SoundTiming& timing,
                                           const QString& path,
                                           std::unique_ptr<SoundFile> sound = nullptr);
};

// Where an ALSA error was met: opening "default", or setting it up for the file's format.
enum class SoundStep { Open, SetUp };
// The German message for an ALSA error code met at `step` while getting "default" ready to play
// `path`; ALSA's own words only where no German text fits.
QString soundDeviceMessage(int alsaError, const QString& path, SoundStep step);
// The message for a device that has not answered since the last alarm.
QString soundDeviceHungMessage();

// SIGPIPE is ignored for the whole process: a pipe behind the device whose reader went away
// must end the play with an error, not the program.
void ignoreSigpipe();
