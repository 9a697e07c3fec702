// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The sound device behind the alarm: the interface the media player talks to. The program's is
// the ALSA device (AlsaSoundDevice.h); tests put a player of their own behind it.

#include <QString>

#include <optional>

class SoundDevice {
public:
    virtual ~SoundDevice() = default;
    // Gets the device ready for `path` ahead of the alarm, so that the sound starts at once when
    // it is played. Never blocks and never throws; whatever goes wrong is told by open().
    virtual void prepare(const QString& path) noexcept { (void)path; }
    // Opens the device for the sound file at `path` (a Linux path). A file that cannot be
    // played, or a device that refused it or does not answer, throws EMCIDeviceError with a
    // German message.
    virtual void open(const QString& path) = 0;
    // Starts the sound from its beginning. The ALSA device returns at once and plays on its
    // sound thread; a device without a thread of its own may return when the sound has ended.
    virtual void play() = 0;
    // The sound of the last play has not ended yet.
    virtual bool isPlaying() const { return false; }
    // What the device has to say since it was last asked, once: why it could not play the last
    // sound, if it found out only after play(), or that an earlier alarm was lost.
    virtual std::optional<QString> takeFailure() { return std::nullopt; }
    // Ends any sound at once and releases the device. Safe when nothing is open.
    virtual void close() noexcept = 0;
};
