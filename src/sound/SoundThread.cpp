// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound/SoundThread.h"

#include "sound/SoundMessages.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <thread>
#include <utility>
#include <vector>

using Stage = SoundJob::Stage;
using SteadyClock = std::chrono::steady_clock;

namespace {

// How often a thread that waits for the device looks whether it is to stop.
constexpr int PollMs = 10;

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
        if (openDevice()) {
            if (std::unique_ptr<SoundFile> sound = waitForSound())
                play(*sound);
            setStage(Stage::Ended);
            // The device is given up here; a close that hangs holds only this thread.
            pcm_.reset();
        } else {
            setStage(Stage::Ended);
        }
        setStage(Stage::Finished);
    }

private:
    bool stopRequested() {
        const std::lock_guard lock(job_->mutex);
        return job_->stop;
    }

    void setStage(Stage stage) {
        {
            const std::lock_guard lock(job_->mutex);
            job_->stage = stage;
        }
        job_->changed.notify_all();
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
        return true;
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
            if (SteadyClock::now() >= giveUp || !topUpSilence())
                return nullptr;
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
        const snd_pcm_uframes_t queued = bufferFrames_ > static_cast<snd_pcm_uframes_t>(avail)
                                             ? bufferFrames_ - static_cast<snd_pcm_uframes_t>(avail)
                                             : 0;
        if (queued >= target)
            return true;
        silence_.resize((target - queued) * frameBytes_);
        const snd_pcm_sframes_t written =
            snd_pcm_writei(pcm_.get(), silence_.data(), target - queued);
        if (written < 0 && written != -EAGAIN)
            return snd_pcm_recover(pcm_.get(), static_cast<int>(written), 1) >= 0;
        return true;
    }

    void play(SoundFile& sound) {
        job_->changed.notify_all();
        deadline_ = SteadyClock::now() + sound.length() + timing_.endMargin;
        bool first = true;
        const bool started = writeStartSilence();
        for (sf_count_t frames = sound.next(sample_); frames > 0; frames = sound.next(sample_)) {
            if (!started || !writeAll(sound.data(), frames)) {
                snd_pcm_drop(pcm_.get());
                return;
            }
            if (first && timing_.firstFramesWritten)
                timing_.firstFramesWritten();
            first = false;
        }
        drain();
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
            if (stopRequested() || pastDeadline())
                return false;
            const snd_pcm_sframes_t written = snd_pcm_writei(pcm_.get(), data, left);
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
            data += static_cast<std::size_t>(written) * frameBytes_;
            left -= static_cast<snd_pcm_uframes_t>(written);
        }
        return true;
    }

    // Waits until the sound has been played out; drops it when told to stop or at the deadline.
    void drain() {
        if (snd_pcm_type(pcm_.get()) == SND_PCM_TYPE_IOPLUG) {
            drainServer();
            return;
        }
        if (snd_pcm_drain(pcm_.get()) != -EAGAIN)
            return;
        for (;;) {
            // Some plugins (dmix) bring their state up to date only when asked how far they are.
            snd_pcm_avail_update(pcm_.get());
            if (snd_pcm_state(pcm_.get()) != SND_PCM_STATE_DRAINING)
                return;
            std::unique_lock lock(job_->mutex);
            if (job_->stop || pastDeadline()) {
                lock.unlock();
                snd_pcm_drop(pcm_.get());
                return;
            }
            job_->changed.wait_for(lock, std::chrono::milliseconds(5),
                                   [this] { return job_->stop; });
        }
    }

    // A sound server (PulseAudio, PipeWire) moves the sound from the device's buffer into a
    // buffer of its own and plays it from there. A drain that may not block ends once the
    // device's buffer is empty, and the close then loses what the server has not yet played:
    // up to the alarm's last tenth of a second. So the thread watches the device's delay, which
    // counts the server's buffer and the speaker's latency, and once that is played out, drains
    // blocking for what may be left, which takes no time then. A server that hangs in that
    // drain holds this thread only.
    void drainServer() {
        snd_pcm_t* pcm = pcm_.get();
        // A sound shorter than the start threshold has not started yet.
        if (snd_pcm_state(pcm) == SND_PCM_STATE_PREPARED)
            snd_pcm_start(pcm);
        for (;;) {
            snd_pcm_sframes_t delay = 0;
            if (snd_pcm_state(pcm) != SND_PCM_STATE_RUNNING || snd_pcm_delay(pcm, &delay) < 0 ||
                delay <= 0)
                break;
            std::unique_lock lock(job_->mutex);
            if (job_->stop || pastDeadline()) {
                lock.unlock();
                snd_pcm_drop(pcm);
                return;
            }
            job_->changed.wait_for(lock, std::chrono::milliseconds(5),
                                   [this] { return job_->stop; });
        }
        snd_pcm_nonblock(pcm, 0);
        snd_pcm_drain(pcm);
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
    SteadyClock::time_point deadline_;
};

} // namespace

std::shared_ptr<SoundJob> SoundJob::start(const SoundFormat& format, const SoundTiming& timing,
                                          const QString& path, std::unique_ptr<SoundFile> sound) {
    auto job = std::make_shared<SoundJob>();
    job->sound = std::move(sound);
    // Never joined: a thread whose device stopped answering is left behind, and whoever waits
    // for it would stand still with it.
    std::thread([thread = SoundThread(job, format, timing, path)]() mutable {
        thread.run();
    }).detach();
    return job;
}

void ignoreSigpipe() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, nullptr);
}
