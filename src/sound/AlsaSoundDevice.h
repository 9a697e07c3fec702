// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The ALSA device: decodes with libsndfile and plays on the ALSA PCM device "default" from a
// sound thread of its own, so that the clock never waits for the device.

#include "sound/SoundDevice.h"
#include "sound/SoundTiming.h"

#include <memory>

std::unique_ptr<SoundDevice> makeAlsaSoundDevice();
// With the device's buffer, its silence ahead and a hook for measuring set by the caller.
std::unique_ptr<SoundDevice> makeAlsaSoundDevice(SoundTiming timing);
