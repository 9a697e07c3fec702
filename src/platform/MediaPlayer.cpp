#include "platform/MediaPlayer.h"

#include "platform/UserDirs.h"

TMediaPlayer::TMediaPlayer(std::unique_ptr<SoundDevice> device) : device_(std::move(device)) {}

void TMediaPlayer::Open() {
    device_->open(resolveDosPath(FileName));
}

void TMediaPlayer::Play() {
    try {
        device_->play();
    } catch (...) {
        // A failing play is not reported; the caller closes the device all the same.
    }
}

void TMediaPlayer::Close() noexcept {
    device_->close();
}
