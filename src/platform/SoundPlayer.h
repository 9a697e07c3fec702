#pragma once
// The sound device behind the alarm: open a file, play it to its end while the caller waits,
// close. SoundDevice is the interface (tests put a player of their own behind it);
// AlsaSoundDevice decodes with libsndfile and plays on the ALSA PCM device "default".

#include <QString>

#include <functional>
#include <memory>

class SoundDevice {
public:
    virtual ~SoundDevice() = default;
    // Opens the device for the sound file at `path` (a Linux path). A file that cannot be
    // played, or no audio device, throws EMCIDeviceError with a German message naming the file.
    virtual void open(const QString& path) = 0;
    // Plays from the beginning and returns when the sound has ended. Reports no errors.
    virtual void play() = 0;
    // Closes the device; ends any play. Safe when nothing is open.
    virtual void close() noexcept = 0;
};

// Hooks into the ALSA device, for measuring how soon the alarm is heard.
struct AlsaSoundOptions {
    // Called in each play, right after the first frames went to ALSA.
    std::function<void()> firstFramesWritten;
};

std::unique_ptr<SoundDevice> makeAlsaSoundDevice();
std::unique_ptr<SoundDevice> makeAlsaSoundDevice(AlsaSoundOptions options);
