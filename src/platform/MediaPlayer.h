#pragma once
// TMediaPlayer: the hidden media player that plays the alarm file. It holds the file name that
// the operator chose and opens its sound device only while a sound plays.

#include "platform/SoundPlayer.h"

#include <QString>

#include <memory>

class TMediaPlayer {
public:
    explicit TMediaPlayer(std::unique_ptr<SoundDevice> device);

    QString FileName;

    // Opens the device for FileName (a DOS path is looked up through the Wine prefix).
    // Throws EMCIDeviceError when it cannot be opened.
    void Open();
    // Plays to the end, waiting; an error in the play is not reported.
    void Play();
    void Close() noexcept;

    void setDevice(std::unique_ptr<SoundDevice> device) { device_ = std::move(device); }
    SoundDevice& device() { return *device_; }

private:
    std::unique_ptr<SoundDevice> device_;
};
