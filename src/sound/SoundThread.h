// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The sound thread: one thread per alarm owns the ALSA device "default" from its open to its
// close. Open, write, drain and close of a sound server can block for seconds, or for good when
// the server hangs, so none of them may run on the thread that draws the clock. The clock talks
// to the thread only through a SoundJob; a thread that stops answering is left behind with its
// job, and the processes its device started (a pipe's reader) are ended.

#include "sound/SoundFile.h"
#include "sound/SoundTiming.h"

#include <QString>

#include <sys/types.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// The name of every sound thread.
inline constexpr char SoundThreadName[] = "vz-sound";

// What the device is opened for: the file's rate and channels, and the sample formats to try.
struct SoundFormat {
    int rate = 0;
    int channels = 0;
    std::array<Sample, 3> samples{};
    bool operator==(const SoundFormat&) const = default;
};

// The state one sound thread shares with the clock. Everything in it is guarded by `mutex`.
struct SoundJob {
    using Time = std::chrono::steady_clock::time_point;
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
    std::optional<QString> failure; // why the device could not be opened for the sound
    // The last time the device showed that it answers: a call returned having done something
    // (opened, took frames, played some out), or the thread went on to another stage.
    Time answered;
    Time inCallSince{};  // in a call of the device that may block since then, or not in one
    bool played = false; // the sound was played to its end
    bool lost = false;   // the device stopped taking data, so the sound did not reach its end
    pid_t thread = 0;    // the sound thread's id
    // While the device is open: descriptors of the pipes it writes into processes it started.
    std::vector<int> sinkPipes;

    // Starts a detached thread that opens the device for `format` and then plays `sound`, or,
    // when null, silence until a sound is handed over.
    static std::shared_ptr<SoundJob> start(const SoundFormat& format, const SoundTiming& timing,
                                           const QString& path,
                                           std::unique_ptr<SoundFile> sound = nullptr);

    // The thread has not shown for `within` that its device answers. Takes the mutex.
    bool stuck(std::chrono::milliseconds within);
    // The thread has been held in one call of the device (its open, a write, its close) for
    // `within`. Takes the mutex.
    bool heldInCall(std::chrono::milliseconds within);
    // Kills every process the thread started (and theirs), such as the reader of a pipe the
    // device writes to: a hung write or close then returns. Takes the mutex; nothing once the
    // thread is done.
    void endProcesses();
};

// SIGPIPE is ignored for the whole process: a pipe behind the device whose reader went away
// must end the play with an error, not the program.
void ignoreSigpipe();
