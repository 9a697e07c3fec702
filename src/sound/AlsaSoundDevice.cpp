// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound/AlsaSoundDevice.h"

#include "base/Errors.h"
#include "sound/SoundMessages.h"
#include "sound/SoundThread.h"

#include <alsa/asoundlib.h>

#include <mutex>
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

// The alarm's device, as the clock's thread sees it. Every call returns at once: what may block
// (the device's open, write, drain and close) runs on a sound thread, one per alarm.
class AlsaSoundDevice final : public SoundDevice {
public:
    explicit AlsaSoundDevice(SoundTiming timing) : timing_(std::move(timing)) { setUpProcess(); }

    ~AlsaSoundDevice() override {
        const std::shared_ptr<SoundJob> job = job_;
        close();
        // A device that lets go at once is closed before the program ends; one that does not
        // answer is not waited for longer.
        if (job) {
            std::unique_lock lock(job->mutex);
            job->changed.wait_for(lock, FarewellWait,
                                  [&job] { return job->stage == Stage::Finished; });
        }
    }

    void prepare(const QString& path) noexcept override {
        if (job_ && woken_ && wokenPath_ == path && stageOf(*job_) != Stage::Finished)
            return;
        // The thread of the last alarm still holds its device: it is left behind. Stuck before
        // its sound ended, the device did not answer it; if the fresh one does not answer by the
        // alarm either, the alarm says so.
        unanswered_ = job_ && !woken_ && stageOf(*job_) < Stage::Ended;
        abandon();
        try {
            const SoundFile file(path);
            wokenFormat_ = formatOf(file);
            job_ = SoundJob::start(wokenFormat_, timing_, path);
            wokenAt_ = SteadyClock::now();
            woken_ = true;
            wokenPath_ = path;
        } catch (const EMCIDeviceError&) {
            // The open at the alarm says what is wrong with the file.
        }
    }

    void open(const QString& path) override {
        opened_.reset();
        auto file = std::make_unique<SoundFile>(path);
        if (job_) {
            std::optional<QString> failure;
            Stage stage;
            {
                const std::lock_guard lock(job_->mutex);
                failure = std::exchange(job_->failure, std::nullopt);
                stage = job_->stage;
            }
            if (woken_) {
                if (failure) {
                    abandon();
                    throw EMCIDeviceError(*failure);
                }
                if (stage == Stage::Opening &&
                    (unanswered_ || SteadyClock::now() - wokenAt_ >= timing_.answerWithin)) {
                    abandon();
                    throw EMCIDeviceError(soundDeviceHungMessage());
                }
                // A device still opening gets the sound as soon as it is open.
                if (stage > Stage::Waiting || wokenPath_ != path || wokenFormat_ != formatOf(*file))
                    abandon();
            } else {
                // The thread of the last alarm: stuck before its sound ended (in the open, a write
                // or the drain), its device does not answer; stuck in the close, it played all
                // there was and is left behind without a word.
                const bool stuck = stage < Stage::Ended;
                abandon();
                if (stuck)
                    throw EMCIDeviceError(soundDeviceHungMessage());
            }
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
    }

    bool isPlaying() const override {
        if (!job_ || woken_ || SteadyClock::now() >= deadline_)
            return false;
        const std::lock_guard lock(job_->mutex);
        return !job_->stop && job_->stage < Stage::Ended;
    }

    std::optional<QString> takeFailure() override {
        if (!job_ || woken_)
            return std::nullopt;
        const std::lock_guard lock(job_->mutex);
        return std::exchange(job_->failure, std::nullopt);
    }

    void close() noexcept override {
        opened_.reset();
        if (!job_)
            return;
        {
            const std::lock_guard lock(job_->mutex);
            job_->stop = true;
        }
        job_->changed.notify_all();
        // Kept, so that the next alarm sees whether this thread let go of its device.
        woken_ = false;
    }

private:
    void abandon() noexcept {
        close();
        job_.reset();
    }

    const SoundTiming timing_;
    // The sound thread of the last alarm, or the one woken for the next.
    std::shared_ptr<SoundJob> job_;
    bool woken_ = false; // job_ was woken ahead and has no sound yet
    QString wokenPath_;
    SoundFormat wokenFormat_;
    SteadyClock::time_point wokenAt_;
    bool unanswered_ = false; // the thread left behind at the wake had not ended its sound
    // Opened and not yet played.
    std::unique_ptr<SoundFile> opened_;
    SteadyClock::time_point deadline_;
};

} // namespace

std::unique_ptr<SoundDevice> makeAlsaSoundDevice() {
    return makeAlsaSoundDevice(SoundTiming{});
}

std::unique_ptr<SoundDevice> makeAlsaSoundDevice(SoundTiming timing) {
    return std::make_unique<AlsaSoundDevice>(std::move(timing));
}
