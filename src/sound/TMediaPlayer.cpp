// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound/TMediaPlayer.h"

#include "base/Errors.h"
#include "base/UserDirs.h"

#include <utility>

TMediaPlayer::TMediaPlayer(std::unique_ptr<SoundDevice> device) : device_(std::move(device)) {}

void TMediaPlayer::Prepare() noexcept {
    if (open_)
        return;
    device_->prepare(resolveDosPath(FileName));
    prepared_ = true;
}

void TMediaPlayer::Open() {
    prepared_ = false;
    open_ = false;
    failure_.reset();
    device_->open(resolveDosPath(FileName));
    open_ = true;
}

void TMediaPlayer::Play() {
    if (!open_)
        return;
    try {
        device_->play();
    } catch (...) {
        // A failing play is not reported; the device is closed all the same.
        device_->close();
        open_ = false;
        return;
    }
    // A device that played the sound to its end already is closed right away.
    settle();
}

bool TMediaPlayer::Playing() noexcept {
    settle();
    return open_;
}

void TMediaPlayer::ReportFailure() {
    if (failure_)
        throw EMCIDeviceError(*std::exchange(failure_, std::nullopt));
}

void TMediaPlayer::Close() noexcept {
    if (open_ || prepared_)
        device_->close();
    open_ = false;
    prepared_ = false;
    failure_.reset();
}

void TMediaPlayer::settle() noexcept {
    if (!open_ || device_->isPlaying())
        return;
    if (std::optional<QString> failure = device_->takeFailure())
        failure_ = std::move(failure);
    device_->close();
    open_ = false;
}
