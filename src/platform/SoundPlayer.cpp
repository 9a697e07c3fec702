#include "platform/SoundPlayer.h"
#include "platform/Errors.h"

namespace {
class AlsaSoundDevice final : public SoundDevice {
public:
    void open(const QString&) override {}
    void play() override {}
    void close() noexcept override {}
};
} // namespace

std::unique_ptr<SoundDevice> makeAlsaSoundDevice() { return std::make_unique<AlsaSoundDevice>(); }
