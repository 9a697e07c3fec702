// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How the ALSA device is driven: its buffer, the silence it plays while woken ahead of the alarm,
// and how long it may go without answering before the clock gives it up.

#include <chrono>
#include <functional>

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
    // On a sound server whose stream has not started yet (the device was not woken in time),
    // the sound goes behind this much silence.
    unsigned startSilenceUs = 30'000;
    // How long a woken device waits for its sound before it closes on its own.
    std::chrono::milliseconds wakeLimit{5'000};
    // A sound thread that shows no sign of the device for this long (it is held in one call of
    // the device, or the device takes no more data) does not answer. The clock wakes the device
    // two seconds ahead; a healthy one opens in milliseconds and takes data every few.
    std::chrono::milliseconds answerWithin{1'000};
    // How much longer than the sound a play may take before the device counts as stalled (a
    // sound server that takes no more data): the clock then goes on without it.
    std::chrono::milliseconds endMargin{3'000};
    // Called on the sound thread right after the sound's first frames went to the device.
    std::function<void()> firstFramesWritten;
};
