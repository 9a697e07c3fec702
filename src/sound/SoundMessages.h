// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The German messages of the sound device.

#include <QString>

// Where an ALSA error was met: opening "default", or setting it up for the file's format.
enum class SoundStep { Open, SetUp };

// The message for an ALSA error code met at `step` while getting "default" ready to play
// `path`; ALSA's own words only where no German text fits.
QString soundDeviceMessage(int alsaError, const QString& path, SoundStep step);

// The message for an alarm lost because the device stopped answering or taking data.
QString soundDeviceHungMessage();
