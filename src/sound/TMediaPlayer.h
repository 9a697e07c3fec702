// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// TMediaPlayer: the hidden media player that plays the alarm file. It holds the file name that
// the operator chose and opens its sound device only around a sound. The sound plays beside the
// clock: Play starts it and returns, and the clock asks at its ticks whether it has ended.

#include "sound/SoundDevice.h"

#include <QString>

#include <memory>
#include <optional>

class TMediaPlayer {
public:
    explicit TMediaPlayer(std::unique_ptr<SoundDevice> device);

    QString FileName;

    // Wakes the device for FileName a moment before an alarm is due. Never throws.
    void Prepare() noexcept;
    // Opens the device for FileName (a DOS path is looked up through the Wine prefix).
    // Throws EMCIDeviceError when it cannot be opened.
    void Open();
    // Starts the sound and returns; an error in the play is not reported here.
    void Play();
    // The sound has not ended yet. Once it has, the device is closed.
    bool Playing() noexcept;
    // Throws, once, the EMCIDeviceError of a device that turned out unable to play the sound
    // after Play had returned, or that lost an earlier alarm.
    void ReportFailure();
    // Silences the sound at once and releases the device.
    void Close() noexcept;

    SoundDevice& device() { return *device_; }

private:
    void settle() noexcept;

    std::unique_ptr<SoundDevice> device_;
    bool open_ = false;     // between Open and the sound's end or Close
    bool prepared_ = false; // woken and not yet opened
    std::optional<QString> failure_;
};
