// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound/AlsaSoundDevice.h"

#include "sound/SoundMessages.h"
#include "sound/SoundThread.h"

#include "base/Errors.h"

#include <alsa/asoundlib.h>

#include <mutex>
#include <system_error>
#include <utility>

using Stage = SoundJob::Stage;
using SteadyClock = std::chrono::steady_clock;

namespace {

// How long the window's end waits for a sound thread to let go of the device.
constexpr std::chrono::milliseconds FarewellWait{250};

void ignoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

void setUpProcess() {
    static std::once_flag once;
    std::call_once(once, [] {
        // alsa-lib prints its complaints on stderr; the message box tells the operator all
        // there is.
        snd_lib_error_set_handler(ignoreAlsaError);
        ignoreSigpipe();
    });
}

SoundFormat formatOf(const SoundFile& file) {
    return {file.rate(), file.channels(), file.preferredSamples()};
}

Stage stageOf(SoundJob& job) {
    const std::lock_guard lock(job.mutex);
    return job.stage;
}

bool finished(SoundJob& job) {
    return stageOf(job) == Stage::Finished;
}

// How long the clock waits for a thread that answers to let go of its device when it gives
// it up for a fresh one.
constexpr std::chrono::milliseconds LetGoWait{100};

// Waits a moment for the thread of `job` to be done; true if it is.
bool finishesWithin(SoundJob& job, std::chrono::milliseconds wait) {
    std::unique_lock lock(job.mutex);
    return job.changed.wait_for(lock, wait, [&job] { return job.stage == Stage::Finished; });
}

// The alarm's device, as the clock's thread sees it. Every call returns at once: what may block
// (the device's open, write, drain and close) runs on a sound thread, one per alarm.
//
// A device that stops answering (a sound server that hangs, a pipe whose reader stopped
// reading) holds its thread in a call; one that stops taking data leaves it waiting. Such a
// thread is given up: the processes its device started are ended, which lets a hung pipe go,
// and while it still runs no other thread is started, so at most one is ever left behind. Each
// alarm lost so is said once, "Das Audiogerät antwortet nicht.", and not again until the device
// has played an alarm to its end: by the period end's own tick when the device, woken two
// seconds before, was held in a call for a second or refused data by then; when it stopped
// during the alarm, by the tick in which the next period end's alarm has ended (or failed,
// whose own message then says it).
class AlsaSoundDevice final : public SoundDevice {
public:
    explicit AlsaSoundDevice(SoundTiming timing) : timing_(std::move(timing)) { setUpProcess(); }

    ~AlsaSoundDevice() override {
        const std::shared_ptr<SoundJob> job = job_;
        close();
        // A device that lets go at once is closed before the program ends. One that does not
        // answer is not waited for longer; the processes it started end with it.
        for (const std::shared_ptr<SoundJob>& left : {job, abandoned_}) {
            if (left && !finishesWithin(*left, FarewellWait)) {
                left->endProcesses();
                finishesWithin(*left, FarewellWait);
            }
        }
    }

    void prepare(const QString& path) noexcept override {
        if (job_ && woken_ && wokenPath_ == path && !finished(*job_))
            return;
        retire();
        if (!mayStart())
            return;
        try {
            const SoundFile file(path);
            wokenFormat_ = formatOf(file);
            job_ = SoundJob::start(wokenFormat_, timing_, path);
            woken_ = true;
            wokenPath_ = path;
        } catch (const EMCIDeviceError&) {
            // The open at the alarm says what is wrong with the file.
        } catch (const std::system_error&) {
            // No thread to be had now: the alarm starts one of its own, and says it if it
            // cannot.
        }
    }

    void open(const QString& path) override {
        opened_.reset();
        auto file = std::make_unique<SoundFile>(path);
        bool lostNow = false;
        if (job_ && woken_) {
            std::optional<QString> failure;
            Stage stage;
            bool lost;
            {
                const std::lock_guard lock(job_->mutex);
                failure = std::exchange(job_->failure, std::nullopt);
                stage = job_->stage;
                lost = job_->lost;
            }
            if (failure) {
                // Said now, this also tells of the alarm before, if the device lost it.
                retire();
                lossPending_ = false;
                throw EMCIDeviceError(*failure);
            }
            // Held in a call of the device (a server that hangs, a pipe nobody reads), it
            // does not answer. One that only takes no data yet is given the sound: a sink may
            // take a moment to begin, and one that never does is found out by the play.
            if (lost || job_->heldInCall(timing_.answerWithin)) {
                lostNow = true;
                retire();
            } else if (stage > Stage::Waiting || wokenPath_ != path ||
                       wokenFormat_ != formatOf(*file)) {
                // Woken for another file, or given up waiting: a fresh thread plays it.
                retire();
            }
            // Otherwise the woken thread gets the sound, as soon as it is open.
        } else {
            retire();
        }
        if (!job_ && !mayStart())
            lostNow = true; // the thread left behind has not let go of the device
        if (lostNow || lossPending_) {
            lossPending_ = false;
            const bool say = !lossSaid_;
            lossSaid_ = true;
            if (lostNow) {
                if (say)
                    throw EMCIDeviceError(soundDeviceHungMessage());
                return; // lost as the alarms before it, which were said
            }
            if (say)
                notice_ = soundDeviceHungMessage(); // the last alarm's, said once this one ends
        }
        opened_ = std::move(file);
    }

    void play() override {
        if (!opened_)
            return;
        deadline_ = SteadyClock::now() + opened_->length() + timing_.endMargin;
        if (job_) {
            {
                const std::lock_guard lock(job_->mutex);
                job_->sound = std::move(opened_);
            }
            job_->changed.notify_all();
        } else {
            const QString path = opened_->path();
            const SoundFormat format = formatOf(*opened_);
            job_ = SoundJob::start(format, timing_, path, std::move(opened_));
        }
        woken_ = false;
        handed_ = true;
        silenced_ = false;
    }

    bool isPlaying() const override {
        if (!job_ || woken_ || !handed_ || SteadyClock::now() >= deadline_)
            return false;
        const std::lock_guard lock(job_->mutex);
        return !job_->stop && job_->stage < Stage::Ended;
    }

    std::optional<QString> takeFailure() override {
        std::optional<QString> failure;
        if (job_ && !woken_) {
            const std::lock_guard lock(job_->mutex);
            failure = std::exchange(job_->failure, std::nullopt);
        }
        // Why this alarm could not play says also that the device lost the one before.
        if (failure)
            notice_.reset();
        else
            failure = std::exchange(notice_, std::nullopt);
        return failure;
    }

    void close() noexcept override {
        opened_.reset();
        if (!job_)
            return;
        {
            const std::lock_guard lock(job_->mutex);
            // Closed at the end of its time, the sound had not ended: the device stopped taking
            // it. Closed before (Stoppen), it was silenced.
            if (handed_ && !job_->played && !job_->stop) {
                if (SteadyClock::now() >= deadline_)
                    job_->lost = true;
                else
                    silenced_ = true;
            }
            job_->stop = true;
        }
        job_->changed.notify_all();
        // A thread held in a call is let go by ending what its device started.
        if (job_->stuck(timing_.answerWithin))
            job_->endProcesses();
        // Kept, so that the next alarm sees whether this thread let go of its device.
        woken_ = false;
    }

private:
    // Gives up the current thread. One that still runs is left behind, the processes its
    // device started ended; one whose alarm was lost has it said at the next alarm.
    void retire() noexcept {
        if (!job_)
            return;
        close();
        // A thread that answers lets go of its device in a few milliseconds: it is not left
        // behind, which would keep the alarm it makes way for from starting.
        if (!job_->stuck(timing_.answerWithin))
            finishesWithin(*job_, LetGoWait);
        bool alive;
        {
            const std::lock_guard lock(job_->mutex);
            alive = job_->stage != Stage::Finished;
            if (job_->played)
                lossSaid_ = false; // it answered again
            // An alarm it was given and lost, or still ran a round later, never got to the
            // sound's end. A wake that failed lost no alarm: the next wake or open says so.
            if (handed_ && (job_->lost || (alive && !job_->played && !silenced_)))
                lossPending_ = true;
        }
        if (alive) {
            job_->endProcesses();
            abandoned_ = job_;
        }
        job_.reset();
        woken_ = false;
        handed_ = false;
    }

    // No other thread may start while one left behind still runs.
    bool mayStart() noexcept {
        if (abandoned_ && finished(*abandoned_))
            abandoned_.reset();
        return !abandoned_;
    }

    const SoundTiming timing_;
    // The sound thread of the last alarm, or the one woken for the next.
    std::shared_ptr<SoundJob> job_;
    bool woken_ = false;  // job_ was woken ahead and has no sound yet
    bool handed_ = false; // job_ was given the alarm's sound
    QString wokenPath_;
    SoundFormat wokenFormat_;
    // A thread given up while it still ran; at most one.
    std::shared_ptr<SoundJob> abandoned_;
    bool lossPending_ = false; // an alarm was lost after its tick: said at the next
    bool lossSaid_ = false;    // a loss was said, and no alarm played to its end since
    std::optional<QString> notice_;
    // Opened and not yet played.
    std::unique_ptr<SoundFile> opened_;
    SteadyClock::time_point deadline_;
    bool silenced_ = false; // the sound was closed before its time (Stoppen)
};

} // namespace

std::unique_ptr<SoundDevice> makeAlsaSoundDevice() {
    return makeAlsaSoundDevice(SoundTiming{});
}

std::unique_ptr<SoundDevice> makeAlsaSoundDevice(SoundTiming timing) {
    return std::make_unique<AlsaSoundDevice>(std::move(timing));
}
