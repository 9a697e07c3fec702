// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The sound thread: one thread per alarm owns the ALSA device "default" from its open to its
// close. Open, write, drain and close of a sound server can block for seconds, or for good when
// the server hangs, so none of them may run on the thread that draws the clock. The clock talks
// to the thread only through a SoundJob; a thread that stops answering is left behind with its
// job, and the next alarm starts a fresh one.

#include "sound/SoundFile.h"
#include "sound/SoundTiming.h"

#include <QString>

#include <array>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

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

// SIGPIPE is ignored for the whole process: a pipe behind the device whose reader went away
// must end the play with an error, not the program.
void ignoreSigpipe();
