// SPDX-License-Identifier: GPL-3.0-or-later
// How soon the alarm reaches ALSA: the time from open() to the first frames the sound thread
// handed to ALSA, for a short and a long alarm file (44.1 kHz stereo 16-bit WAV), played into a
// file device that writes to /dev/null, without a device woken ahead. Prints the median and the
// slowest of the runs. What a sound server then makes of it is measured by alarm_onset.

#include "common/AlsaCapture.h"
#include "sound/AlsaSoundDevice.h"

#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;
using Ms = std::chrono::duration<double, std::milli>;

namespace {

constexpr int Runs = 31;
constexpr int SampleRate = 44100;

struct Figures {
    double firstFramesMs;
    double wholePlayMs;
};

Figures measureOnce(const QString& path) {
    using clock = std::chrono::steady_clock;
    std::atomic<clock::rep> first{0};
    SoundTiming timing;
    timing.firstFramesWritten = [&first] {
        clock::rep none = 0;
        first.compare_exchange_strong(none, clock::now().time_since_epoch().count());
    };
    const auto device = makeAlsaSoundDevice(std::move(timing));
    const auto start = clock::now();
    device->open(path);
    device->play();
    while (device->isPlaying())
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    const auto end = clock::now();
    device->close();
    const clock::time_point firstAt =
        first.load() != 0 ? clock::time_point(clock::duration(first.load())) : end;
    return {Ms(firstAt - start).count(), Ms(end - start).count()};
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main() {
    QTemporaryDir dir;
    const testsupport::AlsaConfig nullDevice(testsupport::alsaFileDeviceConfig(u"/dev/null"_s));
    if (!dir.isValid() || !nullDevice.isValid()) {
        std::fprintf(stderr, "cannot set up the temporary directory\n");
        return 1;
    }

    std::printf("%-8s %22s %22s %18s\n", "file", "first frames median", "first frames max",
                "whole play median");
    for (const int seconds : {1, 60}) {
        const QString path = dir.filePath(u"alarm-%1s.wav"_s.arg(seconds));
        std::vector<short> samples(static_cast<std::size_t>(SampleRate) * 2 * seconds);
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<short>((i * 7919) % 65536 - 32768);
        if (!testsupport::writeSoundFile(path, SampleRate, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                                         samples)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
        std::vector<double> firsts;
        std::vector<double> wholes;
        for (int run = 0; run < Runs; ++run) {
            const Figures f = measureOnce(path);
            firsts.push_back(f.firstFramesMs);
            wholes.push_back(f.wholePlayMs);
        }
        std::printf("%3d s    %19.3f ms %19.3f ms %15.3f ms\n", seconds, median(firsts),
                    *std::max_element(firsts.begin(), firsts.end()), median(wholes));
    }
    return 0;
}
