// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound/SoundThread.h"

#include "sound/SoundMessages.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using Stage = SoundJob::Stage;
using SteadyClock = std::chrono::steady_clock;

namespace {

// How often a thread that waits for the device looks whether it is to stop.
constexpr int PollMs = 10;

// The processes that the task (a thread) at `taskDir` started and has not reaped yet.
std::vector<pid_t> childrenOf(const std::string& taskDir) {
    std::vector<pid_t> pids;
    std::ifstream children(taskDir + "/children");
    for (long pid = 0; children >> pid;)
        if (pid > 1)
            pids.push_back(static_cast<pid_t>(pid));
    return pids;
}

std::vector<pid_t> childrenOfProcess(pid_t pid) {
    // A child is listed under the thread that started it: every thread of the process is read.
    std::vector<pid_t> all;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task/";
    DIR* dir = ::opendir(tasks.c_str());
    if (dir == nullptr)
        return all;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        const std::vector<pid_t> some = childrenOf(tasks + entry->d_name);
        all.insert(all.end(), some.begin(), some.end());
    }
    ::closedir(dir);
    return all;
}

bool listed(const std::vector<pid_t>& pids, pid_t pid) {
    return std::find(pids.begin(), pids.end(), pid) != pids.end();
}

// A handle on `pid`, taken only while `parent` still lists it as its child: the number cannot
// then stand for another process, since it is freed only once the parent has reaped it.
FileDescriptor handleOfChild(pid_t pid,
                             const std::function<std::vector<pid_t>()>& childrenOfParent) {
    FileDescriptor fd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    if (fd.get() < 0 || !listed(childrenOfParent(), pid))
        return FileDescriptor();
    return fd;
}

// Takes handles on `pid`'s descendants, depth first, into `handles`.
void collectDescendants(pid_t pid, std::vector<FileDescriptor>& handles) {
    for (const pid_t child : childrenOfProcess(pid)) {
        FileDescriptor fd = handleOfChild(child, [pid] { return childrenOfProcess(pid); });
        if (fd.get() < 0)
            continue;
        handles.push_back(std::move(fd));
        collectDescendants(child, handles);
    }
}

// A process that the task at `taskDir` started has ended and waits to be reaped: for the device,
// a pipe's reader that went away.
bool aChildEnded(const std::string& taskDir) {
    for (const pid_t child : childrenOf(taskDir)) {
        std::ifstream stat("/proc/" + std::to_string(child) + "/stat");
        std::string fields((std::istreambuf_iterator<char>(stat)),
                           std::istreambuf_iterator<char>());
        const std::size_t end = fields.rfind(')');
        if (end != std::string::npos && end + 2 < fields.size() && fields[end + 2] == 'Z')
            return true;
    }
    return false;
}

std::string linkOf(const std::string& path) {
    char target[256];
    const ssize_t n = ::readlink(path.c_str(), target, sizeof target);
    return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : std::string();
}

// The descriptors of this process that write into the standard input of a process this thread
// started: a pipe's the device writes to.
std::vector<int> pipesToChildren() {
    std::vector<std::string> inputs;
    for (const pid_t child : childrenOf("/proc/thread-self")) {
        const std::string input = linkOf("/proc/" + std::to_string(child) + "/fd/0");
        if (input.rfind("pipe:", 0) == 0)
            inputs.push_back(input);
    }
    std::vector<int> fds;
    if (inputs.empty())
        return fds;
    DIR* dir = ::opendir("/proc/self/fd");
    if (dir == nullptr)
        return fds;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        const std::string link = linkOf(std::string("/proc/self/fd/") + entry->d_name);
        if (std::find(inputs.begin(), inputs.end(), link) != inputs.end() &&
            (::fcntl(std::atoi(entry->d_name), F_GETFL) & O_ACCMODE) == O_WRONLY)
            fds.push_back(std::atoi(entry->d_name));
    }
    ::closedir(dir);
    return fds;
}

// From now on what is written to `fds` goes to /dev/null.
void redirectToNull(const std::vector<int>& fds) {
    if (fds.empty())
        return;
    const FileDescriptor null(::open("/dev/null", O_WRONLY | O_CLOEXEC));
    for (const int fd : fds)
        if (null.get() >= 0)
            ::dup3(null.get(), fd, O_CLOEXEC);
}

// Redirects the pipes `fds` write into to /dev/null, and reads what is still being written into
// them until each has stood empty for a moment (at most a fifth of a second): a write blocked
// on one gets to its end, and what follows goes to /dev/null.
void letPipesGo(const std::vector<int>& fds) {
    std::vector<FileDescriptor> readers;
    for (const int fd : fds)
        readers.emplace_back(::open(("/proc/self/fd/" + std::to_string(fd)).c_str(),
                                    O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    redirectToNull(fds);
    const auto until = SteadyClock::now() + std::chrono::milliseconds(200);
    std::vector<char> buffer(65536);
    for (const FileDescriptor& reader : readers) {
        if (reader.get() < 0)
            continue;
        for (int empty = 0; empty < 3 && SteadyClock::now() < until;) {
            if (::read(reader.get(), buffer.data(), buffer.size()) > 0) {
                empty = 0;
                continue;
            }
            ++empty;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
}

struct PcmCloser {
    void operator()(snd_pcm_t* pcm) const noexcept { snd_pcm_close(pcm); }
};
using PcmHandle = std::unique_ptr<snd_pcm_t, PcmCloser>;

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

class SoundThread {
public:
    SoundThread(std::shared_ptr<SoundJob> job, SoundFormat format, SoundTiming timing, QString path)
        : job_(std::move(job)), format_(format), timing_(std::move(timing)),
          path_(std::move(path)) {}

    void run() noexcept {
        // Named, so that one left behind can be told apart (ps -L, /proc/<pid>/task/*/comm).
        ::pthread_setname_np(::pthread_self(), SoundThreadName);
        {
            const std::lock_guard lock(job_->mutex);
            job_->thread = ::gettid();
        }
        if (openDevice()) {
            answered();
            if (std::unique_ptr<SoundFile> sound = waitForSound())
                play(*sound);
            setStage(Stage::Ended);
            // The device is given up here; a close that hangs holds only this thread. What is
            // still queued is not wanted.
            if (!flushed_)
                discardSink();
            {
                // Closed below: the numbers may soon stand for other files.
                const std::lock_guard lock(job_->mutex);
                job_->sinkPipes.clear();
            }
            {
                const InCall call(*job_);
                pcm_.reset();
            }
            pipeReaders_.clear();
        } else {
            setStage(Stage::Ended);
        }
        setStage(Stage::Finished);
    }

private:
    // Marks the time spent in a call of the device that may block.
    class InCall {
    public:
        explicit InCall(SoundJob& job) : job_(job) {
            const std::lock_guard lock(job_.mutex);
            job_.inCallSince = SteadyClock::now();
        }
        ~InCall() {
            const std::lock_guard lock(job_.mutex);
            job_.inCallSince = {};
        }
        InCall(const InCall&) = delete;
        InCall& operator=(const InCall&) = delete;

    private:
        SoundJob& job_;
    };

    void drop() {
        const InCall call(*job_);
        snd_pcm_drop(pcm_.get());
    }

    bool stopRequested() {
        const std::lock_guard lock(job_->mutex);
        return job_->stop;
    }

    void setStage(Stage stage) {
        {
            const std::lock_guard lock(job_->mutex);
            job_->stage = stage;
            job_->answered = SteadyClock::now();
        }
        job_->changed.notify_all();
    }

    // The device did something: took frames, or played some of those queued out.
    void answered() {
        const std::lock_guard lock(job_->mutex);
        job_->answered = SteadyClock::now();
    }

    // Whether the device played some frames out since it was last asked.
    void notePlayedOut(snd_pcm_sframes_t avail) {
        if (avail > lastAvail_)
            answered();
        lastAvail_ = avail;
    }

    // The device's own process (the reader of the pipe it writes to) has ended: what is written
    // goes nowhere. Looked at now and then.
    bool sinkGone() {
        const auto now = SteadyClock::now();
        if (now < nextSinkCheck_)
            return false;
        nextSinkCheck_ = now + std::chrono::milliseconds(50);
        return aChildEnded("/proc/thread-self");
    }

    void markLost() {
        const std::lock_guard lock(job_->mutex);
        job_->lost = true;
    }

    void failWith(QString message) {
        const std::lock_guard lock(job_->mutex);
        job_->failure = std::move(message);
    }

    bool openDevice() {
        snd_pcm_t* raw = nullptr;
        // Opened without blocking, so that a device held by another program fails here instead
        // of holding the thread until it is free. It stays so: the thread waits for room itself,
        // and can be stopped meanwhile.
        const InCall call(*job_);
        int err = snd_pcm_open(&raw, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
        if (err < 0) {
            failWith(soundDeviceMessage(err, path_, SoundStep::Open));
            return false;
        }
        PcmHandle pcm(raw);
        err = configure(pcm.get());
        if (err < 0) {
            failWith(soundDeviceMessage(err, path_, SoundStep::SetUp));
            return false;
        }
        pcm_ = std::move(pcm);
        const std::vector<int> pipes = pipesToChildren();
        // A reader of our own on each: a write into a pipe whose reader went away then waits
        // for room instead of failing, and what waits is let go to /dev/null.
        for (const int fd : pipes)
            pipeReaders_.emplace_back(::open(("/proc/self/fd/" + std::to_string(fd)).c_str(),
                                             O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        {
            const std::lock_guard lock(job_->mutex);
            job_->sinkPipes = pipes;
        }
        return true;
    }

    // alsa-lib's file device keeps back the last buffer of what it writes to its file or pipe
    // and writes it out when the sound is dropped or closed; into a pipe whose reader went away
    // or stopped reading, that write fails or blocks, and a failure aborts the program. What is
    // discarded goes to /dev/null instead.
    void discardSink() {
        const std::lock_guard lock(job_->mutex);
        redirectToNull(job_->sinkPipes);
    }

    int configure(snd_pcm_t* pcm) {
        snd_pcm_hw_params_t* hw = nullptr;
        snd_pcm_hw_params_alloca(&hw);
        int err = snd_pcm_hw_params_any(pcm, hw);
        if (err < 0)
            return err;
        const auto sample =
            std::find_if(format_.samples.begin(), format_.samples.end(), [&](Sample s) {
                return snd_pcm_hw_params_test_format(pcm, hw, alsaFormat(s)) == 0;
            });
        if (sample == format_.samples.end())
            return -EINVAL;
        sample_ = *sample;
        unsigned rate = static_cast<unsigned>(format_.rate);
        unsigned bufferUs = timing_.bufferUs;
        unsigned periodUs = timing_.periodUs;
        if ((err = snd_pcm_hw_params_set_rate_resample(pcm, hw, 1)) < 0 ||
            (err = snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED)) < 0 ||
            (err = snd_pcm_hw_params_set_format(pcm, hw, alsaFormat(sample_))) < 0 ||
            (err = snd_pcm_hw_params_set_channels(pcm, hw,
                                                  static_cast<unsigned>(format_.channels))) < 0 ||
            (err = snd_pcm_hw_params_set_rate(pcm, hw, rate, 0)) < 0 ||
            (err = snd_pcm_hw_params_set_buffer_time_near(pcm, hw, &bufferUs, nullptr)) < 0 ||
            (err = snd_pcm_hw_params_set_period_time_near(pcm, hw, &periodUs, nullptr)) < 0 ||
            (err = snd_pcm_hw_params(pcm, hw)) < 0)
            return err;
        snd_pcm_uframes_t period = 0;
        snd_pcm_hw_params_get_period_size(hw, &period, nullptr);
        snd_pcm_hw_params_get_buffer_size(hw, &bufferFrames_);
        periodFrames_ = std::max<snd_pcm_uframes_t>(1, period);

        snd_pcm_sw_params_t* sw = nullptr;
        snd_pcm_sw_params_alloca(&sw);
        // The stream starts with its first period, so that silence or sound is heard as soon as
        // it is written rather than once the whole buffer is full.
        if ((err = snd_pcm_sw_params_current(pcm, sw)) < 0 ||
            (err = snd_pcm_sw_params_set_start_threshold(pcm, sw, periodFrames_)) < 0 ||
            (err = snd_pcm_sw_params_set_avail_min(pcm, sw, periodFrames_)) < 0 ||
            (err = snd_pcm_sw_params(pcm, sw)) < 0)
            return err;
        frameBytes_ = static_cast<std::size_t>(format_.channels) * sampleBytes(sample_);
        return 0;
    }

    // Keeps the device playing a little silence until the sound is handed over, so that a
    // suspended sink or card is awake and its stream running when the alarm starts. Gives the
    // sound, or null when the thread is to stop or the sound never came.
    std::unique_ptr<SoundFile> waitForSound() {
        const auto giveUp = SteadyClock::now() + timing_.wakeLimit;
        bool silent = false;
        for (;;) {
            {
                std::unique_lock lock(job_->mutex);
                if (job_->stop)
                    return nullptr;
                if (job_->sound) {
                    job_->stage = Stage::Playing;
                    return std::move(job_->sound);
                }
                if (!silent) {
                    job_->stage = Stage::Waiting;
                    job_->changed.notify_all();
                }
                silent = true;
                job_->changed.wait_for(lock, std::chrono::milliseconds(2),
                                       [this] { return job_->stop || job_->sound; });
                if (job_->stop || job_->sound)
                    continue;
            }
            if (SteadyClock::now() >= giveUp)
                return nullptr;
            if (sinkGone() || !topUpSilence()) {
                // The device refuses the silence (a pipe whose reader went away): it would
                // refuse the sound too.
                markLost();
                return nullptr;
            }
        }
    }

    bool topUpSilence() {
        const auto ahead =
            static_cast<snd_pcm_uframes_t>(static_cast<unsigned long long>(timing_.silenceAheadUs) *
                                           static_cast<unsigned>(format_.rate) / 1'000'000ULL);
        const snd_pcm_uframes_t target =
            std::min(bufferFrames_, std::max(ahead, periodFrames_ * 2));
        const snd_pcm_sframes_t avail = snd_pcm_avail_update(pcm_.get());
        if (avail < 0)
            return snd_pcm_recover(pcm_.get(), static_cast<int>(avail), 1) >= 0;
        notePlayedOut(avail);
        const snd_pcm_uframes_t queued = bufferFrames_ > static_cast<snd_pcm_uframes_t>(avail)
                                             ? bufferFrames_ - static_cast<snd_pcm_uframes_t>(avail)
                                             : 0;
        if (queued >= target)
            return true;
        silence_.resize((target - queued) * frameBytes_);
        snd_pcm_sframes_t written = 0;
        {
            const InCall call(*job_);
            written = snd_pcm_writei(pcm_.get(), silence_.data(), target - queued);
        }
        if (written < 0 && written != -EAGAIN)
            return snd_pcm_recover(pcm_.get(), static_cast<int>(written), 1) >= 0;
        if (written > 0) {
            answered();
            lastAvail_ = avail - written;
        }
        return true;
    }

    void play(SoundFile& sound) {
        job_->changed.notify_all();
        deadline_ = SteadyClock::now() + sound.length() + timing_.endMargin;
        bool first = true;
        const bool started = writeStartSilence();
        for (sf_count_t frames = sound.next(sample_); frames > 0; frames = sound.next(sample_)) {
            if (!started || !writeAll(sound.data(), frames)) {
                discardSink();
                drop();
                if (!stopRequested())
                    markLost();
                return;
            }
            if (first && timing_.firstFramesWritten)
                timing_.firstFramesWritten();
            first = false;
        }
        const bool whole = playOut();
        const std::lock_guard lock(job_->mutex);
        if (whole)
            job_->played = true;
        else if (!job_->stop)
            job_->lost = true;
    }

    // A sound server's stream that has not started yet loses the first milliseconds written to
    // it: in tst_alarmsound_pulse, under load, up to 8.5 ms of the alarm's start, whenever the
    // woken device had opened too late to play any silence before the alarm came. The sound then
    // goes behind a little silence, which is what the server loses instead.
    bool writeStartSilence() {
        if (snd_pcm_type(pcm_.get()) != SND_PCM_TYPE_IOPLUG ||
            snd_pcm_state(pcm_.get()) != SND_PCM_STATE_PREPARED)
            return true;
        const auto frames =
            static_cast<snd_pcm_uframes_t>(static_cast<unsigned long long>(timing_.startSilenceUs) *
                                           static_cast<unsigned>(format_.rate) / 1'000'000ULL);
        silence_.assign(frames * frameBytes_, std::byte{0});
        return writeAll(silence_.data(), static_cast<sf_count_t>(frames));
    }

    bool pastDeadline() const { return SteadyClock::now() >= deadline_; }

    bool writeAll(const std::byte* data, sf_count_t frames) {
        auto left = static_cast<snd_pcm_uframes_t>(frames);
        while (left > 0) {
            if (stopRequested() || pastDeadline() || sinkGone())
                return false;
            snd_pcm_sframes_t written = 0;
            {
                const InCall call(*job_);
                written = snd_pcm_writei(pcm_.get(), data, left);
            }
            if (written == -EAGAIN || written == 0) {
                // The buffer is full: wait for room, looking now and then whether to stop.
                snd_pcm_wait(pcm_.get(), PollMs);
                continue;
            }
            if (written < 0) {
                // An underrun (the thread was held up) or a suspend is got over; anything else
                // (the server went away, the pipe's reader exited) ends the play.
                if (snd_pcm_recover(pcm_.get(), static_cast<int>(written), 1) < 0)
                    return false;
                continue;
            }
            answered();
            data += static_cast<std::size_t>(written) * frameBytes_;
            left -= static_cast<snd_pcm_uframes_t>(written);
        }
        return true;
    }

    // Waits until the sound has been played out: true then. Drops it when told to stop or at
    // the deadline (the device stopped playing: the sound is lost).
    bool playOut() {
        snd_pcm_t* pcm = pcm_.get();
        // A sound shorter than the start threshold has not started yet.
        if (snd_pcm_state(pcm) == SND_PCM_STATE_PREPARED)
            snd_pcm_start(pcm);
        lastAvail_ = 0;
        const snd_pcm_type_t type = snd_pcm_type(pcm);
        if (type != SND_PCM_TYPE_IOPLUG && type != SND_PCM_TYPE_FILE)
            return drainCard();
        // A sound server (PulseAudio, PipeWire) moves the sound from the device's buffer into a
        // buffer of its own and plays it from there. A drain that may not block ends once the
        // device's buffer is empty, and the close then loses what the server has not yet
        // played: up to the alarm's last tenth of a second. So the thread watches the device's
        // delay, which counts the server's buffer and the speaker's latency, and once that is
        // played out, drains blocking for what may be left, which takes no time then. A server
        // that hangs in that drain holds the thread in a call of the device, which the clock
        // gives up. alsa-lib's file device is watched the same way but not drained: it keeps
        // back the last buffer of what it writes to its file or pipe until the drain or drop
        // and aborts the program if that write fails; once its delay is gone, its drop writes
        // what it kept.
        int delayError = 0;
        for (;;) {
            notePlayedOut(snd_pcm_avail_update(pcm));
            snd_pcm_sframes_t delay = 0;
            if (snd_pcm_state(pcm) != SND_PCM_STATE_RUNNING ||
                (delayError = snd_pcm_delay(pcm, &delay)) < 0 || delay <= 0)
                break;
            std::unique_lock lock(job_->mutex);
            if (job_->stop || pastDeadline() || sinkGone()) {
                lock.unlock();
                discardSink();
                drop();
                return false;
            }
            job_->changed.wait_for(lock, std::chrono::milliseconds(5),
                                   [this] { return job_->stop; });
        }
        if (type == SND_PCM_TYPE_FILE) {
            // All of it played, or run dry (which is all of it played too). A pipe whose
            // reader went away took it nowhere.
            nextSinkCheck_ = {};
            const bool gone = sinkGone();
            if (gone)
                discardSink();
            drop();
            flushed_ = true;
            return !gone;
        }
        snd_pcm_nonblock(pcm, 0);
        int drained = 0;
        {
            const InCall call(*job_);
            drained = snd_pcm_drain(pcm);
        }
        flushed_ = true;
        return drained >= 0 || delayError >= 0;
    }

    // A card, or a plugin in front of one (dmix): its drain, which may not block, is asked for
    // and then watched.
    bool drainCard() {
        snd_pcm_t* pcm = pcm_.get();
        if (snd_pcm_drain(pcm) != -EAGAIN) {
            flushed_ = true;
            return true;
        }
        for (;;) {
            // Some plugins (dmix) bring their state up to date only when asked how far they are.
            notePlayedOut(snd_pcm_avail_update(pcm));
            if (snd_pcm_state(pcm) != SND_PCM_STATE_DRAINING) {
                flushed_ = true;
                return true;
            }
            std::unique_lock lock(job_->mutex);
            if (job_->stop || pastDeadline()) {
                lock.unlock();
                drop();
                return false;
            }
            job_->changed.wait_for(lock, std::chrono::milliseconds(5),
                                   [this] { return job_->stop; });
        }
    }

    std::shared_ptr<SoundJob> job_;
    const SoundFormat format_;
    const SoundTiming timing_;
    const QString path_;
    PcmHandle pcm_;
    Sample sample_ = Sample::S16;
    std::size_t frameBytes_ = 0;
    snd_pcm_uframes_t periodFrames_ = 1;
    snd_pcm_uframes_t bufferFrames_ = 1;
    std::vector<std::byte> silence_;
    snd_pcm_sframes_t lastAvail_ = 0;
    SteadyClock::time_point nextSinkCheck_;
    bool flushed_ = false; // all that was written went out
    std::vector<FileDescriptor> pipeReaders_;
    SteadyClock::time_point deadline_;
};

} // namespace

std::shared_ptr<SoundJob> SoundJob::start(const SoundFormat& format, const SoundTiming& timing,
                                          const QString& path, std::unique_ptr<SoundFile> sound) {
    auto job = std::make_shared<SoundJob>();
    job->sound = std::move(sound);
    job->answered = SteadyClock::now();
    job->inCallSince = job->answered; // its first call is the open
    // Never joined: a thread whose device stopped answering is left behind, and whoever waits
    // for it would stand still with it.
    std::thread([thread = SoundThread(job, format, timing, path)]() mutable {
        thread.run();
    }).detach();
    return job;
}

bool SoundJob::stuck(std::chrono::milliseconds within) {
    const std::lock_guard lock(mutex);
    return stage != Stage::Finished && SteadyClock::now() - answered >= within;
}

bool SoundJob::heldInCall(std::chrono::milliseconds within) {
    const std::lock_guard lock(mutex);
    return stage != Stage::Finished && inCallSince != Time{} &&
           SteadyClock::now() - inCallSince >= within;
}

void SoundJob::endProcesses() {
    const std::lock_guard lock(mutex);
    // Held, the thread cannot finish, so its id is still its own.
    if (stage == Stage::Finished || thread == 0)
        return;
    // The device's pipes first: a write blocked on one is let through and what follows goes to
    // /dev/null, so that no write of the device fails when their readers end (alsa-lib's file
    // device aborts the program on a failed write of what it kept back).
    letPipesGo(sinkPipes);
    const std::string self = "/proc/self/task/" + std::to_string(thread);
    std::vector<FileDescriptor> handles;
    for (const pid_t child : childrenOf(self)) {
        FileDescriptor fd = handleOfChild(child, [&self] { return childrenOf(self); });
        if (fd.get() < 0)
            continue;
        handles.push_back(std::move(fd));
        collectDescendants(child, handles);
    }
    for (const FileDescriptor& fd : handles)
        ::syscall(SYS_pidfd_send_signal, fd.get(), SIGKILL, nullptr, 0);
}

void ignoreSigpipe() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, nullptr);
}
