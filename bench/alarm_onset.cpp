// SPDX-License-Identifier: GPL-3.0-or-later
// How late the hall hears the alarm: from the wall-clock second boundary of the period end to the
// first sample of the alarm that the sound server plays, on a PulseAudio of the benchmark's own
// (user mode, private runtime directory, a null sink) and, when asked, on a PipeWire of its own
// run from packages unpacked beside the installed PulseAudio. What the server plays is read back
// from the sink's monitor through ALSA, each chunk stamped with the time it was read less the
// capture's delay, so a sample's time is known to a millisecond or two.
//
// The benchmark acts as the clock does: it wakes the device two seconds before the boundary
// (unless told not to), and opens and plays the alarm a millisecond after the boundary, where the
// tick fires. Sinks: running (another client plays on it), idle (running, no other client) and
// suspended (suspended a second after its last client; the wake brings it back).
//
//   alarm_onset [--pipewire <dir>] [--monitor-latency µs, default 20000] [--only <name part>]
//               [runs, default 15] [silence ahead µs] [period µs] [buffer µs]
// The last three override the device's timing, to try others beside the program's own;
// <dir> is where bench/pipewire_beside.sh unpacked PipeWire.

#include "PipeWireBeside.h"
#include "common/PulseTestServer.h"
#include "sound/AlsaSoundDevice.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <alsa/asoundlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr int SampleRate = PulseTestServer::Rate;

double realNowS() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void sleepUntil(double realS) {
    for (double left = realS - realNowS(); left > 0; left = realS - realNowS())
        std::this_thread::sleep_for(std::chrono::duration<double>(std::min(left, 0.05)));
}

// Reads the monitor and notes the time of the first non-silent sample after arm(): by the read
// that brought it, less the capture's delay, and, as a check on that, by its place in what was
// read since arm() from the earliest such time of any read (a read held up comes late, never
// early).
class MonitorListener {
public:
    explicit MonitorListener(unsigned latencyUs) : latencyUs_(latencyUs) {}
    bool start() {
        if (snd_pcm_open(&pcm_, "monitor", SND_PCM_STREAM_CAPTURE, 0) < 0)
            return false;
        if (snd_pcm_set_params(pcm_, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, 1,
                               SampleRate, 0, latencyUs_) < 0)
            return false;
        thread_ = std::thread([this] { run(); });
        return true;
    }
    ~MonitorListener() {
        quit_ = true;
        if (thread_.joinable())
            thread_.join();
        if (pcm_)
            snd_pcm_close(pcm_);
    }
    void arm() {
        const std::lock_guard lock(mutex_);
        first_ = -1;
        heard_.clear();
        armed_ = true;
        read_ = 0;
        zero_ = 1e300;
        continuous_ = true;
    }
    // The time of the first sample heard since arm(), or -1; the samples heard from it on.
    double first() {
        const std::lock_guard lock(mutex_);
        return first_;
    }
    // The same by its place in what was read, or -1 when a read failed in between.
    double firstByPlace() {
        const std::lock_guard lock(mutex_);
        return first_ < 0 || !continuous_ ? -1 : zero_ + static_cast<double>(firstAt_) / SampleRate;
    }
    std::vector<short> heard() {
        const std::lock_guard lock(mutex_);
        return heard_;
    }

private:
    void run() {
        std::vector<short> chunk(240);
        while (!quit_) {
            const snd_pcm_sframes_t n = snd_pcm_readi(pcm_, chunk.data(), chunk.size());
            const double at = realNowS();
            if (n < 0) {
                snd_pcm_recover(pcm_, static_cast<int>(n), 1);
                const std::lock_guard lock(mutex_);
                continuous_ = false;
                continue;
            }
            snd_pcm_sframes_t delay = 0;
            snd_pcm_delay(pcm_, &delay);
            const std::lock_guard lock(mutex_);
            if (!armed_)
                continue;
            for (snd_pcm_sframes_t i = 0; i < n; ++i) {
                const short s = chunk[static_cast<std::size_t>(i)];
                if (first_ < 0 && s != 0) {
                    first_ = at - static_cast<double>(delay + n - i) / SampleRate;
                    firstAt_ = read_ + i;
                }
                if (first_ >= 0)
                    heard_.push_back(s);
            }
            read_ += n;
            zero_ = std::min(zero_, at - static_cast<double>(read_ + delay) / SampleRate);
        }
    }

    unsigned latencyUs_;
    snd_pcm_t* pcm_ = nullptr;
    std::thread thread_;
    std::atomic<bool> quit_{false};
    std::mutex mutex_;
    bool armed_ = false;
    double first_ = -1;
    std::vector<short> heard_;
    long long read_ = 0;    // frames read since arm()
    long long firstAt_ = 0; // the first sample's place among them
    double zero_ = 1e300;   // the earliest time of the place 0 that a read gives
    bool continuous_ = true;
};

// How long the monitor's reader asks the server to hold what it records: a reader that asks
// little keeps a null sink rendering in short blocks, as a client playing at low latency does.
unsigned monitorLatencyUs = 20'000;
// Only the scenarios whose name holds this.
const char* onlyScenario = "";

enum class Disturbance { None, Restart, Resume };

struct Result {
    std::vector<double> onsetsMs;
    int missed = 0;
    int notWhole = 0;
    // The runs over the target or before the boundary, each with where its time went.
    std::vector<std::string> late;
};

Result measure(const QString& file, const std::vector<short>& alarm, bool wake, int runs,
               std::unique_ptr<MonitorListener>& monitorOwner, double settleS, double targetMs,
               const SoundTiming& timing, const std::function<void()>& disturb,
               double disturbBeforeS) {
    Result result;
    // When the sound thread wrote the alarm's first frames to the device. Shared, since a
    // thread the device left behind may still call it after the device is gone.
    const auto firstWritten = std::make_shared<std::atomic<double>>(-1.0);
    SoundTiming stamped = timing;
    stamped.firstFramesWritten = [firstWritten] { firstWritten->store(realNowS()); };
    const auto device = makeAlsaSoundDevice(stamped);
    // The first run only warms up the server and the monitor's reading.
    for (int run = -1; run < runs; ++run) {
        // A boundary far enough ahead for the sink to have settled (suspended again, idle).
        const double boundary =
            std::ceil(realNowS() + settleS + (disturb ? std::max(2.0, disturbBeforeS) : 2.0));
        // The server is restarted, or stopped and continued, before the wake or during it.
        if (disturb && disturbBeforeS > 2.0) {
            sleepUntil(boundary - disturbBeforeS);
            disturb();
        }
        MonitorListener& monitor = *monitorOwner;
        sleepUntil(boundary - 2.0);
        if (wake)
            device->prepare(file);
        monitor.arm();
        if (disturb && disturbBeforeS <= 2.0) {
            sleepUntil(boundary - disturbBeforeS);
            disturb();
        }
        sleepUntil(boundary + 0.001);
        // Where the clock's tick would fire: a tick late by much more than the millisecond is the
        // machine holding the process, which holds the clock's tick alike.
        const double tick = realNowS();
        firstWritten->store(-1.0);
        try {
            device->open(file);
            device->play();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "open failed: %s\n", e.what());
            ++result.missed;
            continue;
        }
        while (device->isPlaying())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        device->close();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const double first = monitor.first();
        if (run < 0)
            continue;
        if (first < 0) {
            ++result.missed;
            continue;
        }
        const double onsetMs = (first - boundary) * 1000.0;
        result.onsetsMs.push_back(onsetMs);
        // Heard before the boundary, the alarm was stamped wrong: it is written only after it.
        if (onsetMs > targetMs || onsetMs < 0) {
            const double written = firstWritten->load();
            const double byPlace = monitor.firstByPlace();
            char line[200];
            std::snprintf(line, sizeof line,
                          "run %d: heard %.1f ms (by its place in the monitor %.1f ms), tick %.1f "
                          "ms, first frames written %.1f ms",
                          run, onsetMs, byPlace < 0 ? -1.0 : (byPlace - boundary) * 1000.0,
                          (tick - boundary) * 1000.0,
                          written < 0 ? -1.0 : (written - boundary) * 1000.0);
            result.late.emplace_back(line);
        }
        const std::vector<short> heard = monitor.heard();
        if (heard.size() < alarm.size() || !std::equal(alarm.begin(), alarm.end(), heard.begin()))
            ++result.notWhole;
    }
    return result;
}

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, static_cast<std::size_t>(p * v.size()))];
}

// Runs the scenarios on the sound server that `Server` starts, one line each.
template <typename Server, typename Make>
bool measureServer(const char* title, const QString& file, const std::vector<short>& alarm,
                   int runs, const SoundTiming& timing, Make make) {
    struct Scenario {
        const char* name;
        bool suspend;
        bool otherClient;
        bool wake;
        double targetMs;
        Disturbance disturbance = Disturbance::None;
        // When the disturbance begins, before the boundary; the wake is 2 s before it.
        double disturbBeforeS = 5.0;
    };
    const Scenario scenarios[] = {
        {"running sink (another client plays)", false, true, true, 20},
        {"idle sink, no other client", false, false, true, 60},
        {"suspended sink", true, false, true, 60},
        {"running sink, device not woken ahead", false, true, false, 20},
        {"idle sink, device not woken ahead", false, false, false, 60},
        {"idle sink, server restarted 3 s before the wake", false, false, true, 60,
         Disturbance::Restart},
        {"idle sink, server stopped 0.8 s, 2 s before the wake", false, false, true, 60,
         Disturbance::Resume},
        {"idle sink, server stopped 0.8 s until 0.1 s before the alarm", false, false, true, 60,
         Disturbance::Resume, 0.9},
    };
    std::printf("%-40s %8s %8s %8s %8s %7s %9s  %s\n", title, "median", "p90", "max", "min",
                "missed", "not whole", "target");
    for (const Scenario& s : scenarios) {
        if (std::strstr(s.name, onlyScenario) == nullptr)
            continue;
        const std::unique_ptr<Server> server = make(s.suspend);
        if (!server->isRunning()) {
            std::fprintf(stderr, "%s\n", qPrintable(server->error()));
            return false;
        }
        if (s.otherClient && !server->startOtherClient()) {
            std::fprintf(stderr, "cannot start another client\n");
            return false;
        }
        auto monitor = std::make_unique<MonitorListener>(monitorLatencyUs);
        if (!monitor->start()) {
            std::fprintf(stderr, "cannot read the monitor\n");
            return false;
        }
        std::function<void()> disturb;
        if constexpr (requires(Server & server) { server.restart(); }) {
            Server& server_ = *server;
            if (s.disturbance == Disturbance::Restart) {
                disturb = [&] {
                    monitor.reset();
                    if (!server_.restart())
                        std::fprintf(stderr, "the server did not come back\n");
                    monitor = std::make_unique<MonitorListener>(monitorLatencyUs);
                    if (!monitor->start())
                        std::fprintf(stderr, "cannot read the monitor\n");
                };
            } else if (s.disturbance == Disturbance::Resume) {
                // As after a suspend of the machine: the server stood still for a while.
                disturb = [&] {
                    server_.signal(SIGSTOP);
                    std::this_thread::sleep_for(std::chrono::milliseconds(800));
                    server_.signal(SIGCONT);
                };
            }
        }
        if (s.disturbance != Disturbance::None && !disturb)
            continue; // not for this server
        const Result r = measure(file, alarm, s.wake, runs, monitor, s.suspend ? 1.5 : 0.2,
                                 s.targetMs, timing, disturb, s.disturbBeforeS);
        const double max =
            r.onsetsMs.empty() ? 0 : *std::max_element(r.onsetsMs.begin(), r.onsetsMs.end());
        const double min =
            r.onsetsMs.empty() ? 0 : *std::min_element(r.onsetsMs.begin(), r.onsetsMs.end());
        std::printf("%-40s %5.1f ms %5.1f ms %5.1f ms %5.1f ms %7d %9d  at most %.0f ms: %s\n",
                    s.name, percentile(r.onsetsMs, 0.5), percentile(r.onsetsMs, 0.9), max, min,
                    r.missed, r.notWhole, s.targetMs,
                    r.missed == 0 && max <= s.targetMs ? "met" : "not met");
        // The first few; a row that misses its target by design lists only as many.
        constexpr std::size_t Listed = 5;
        for (std::size_t i = 0; i < std::min(Listed, r.late.size()); ++i)
            std::printf("    %s\n", r.late[i].c_str());
        if (r.late.size() > Listed)
            std::printf("    and %zu runs more\n", r.late.size() - Listed);
        std::fflush(stdout);
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    // --pipewire <dir>: PipeWire too, run from the packages bench/pipewire_beside.sh unpacked
    // there. Its ALSA plugin finds libpipewire only through LD_LIBRARY_PATH, which the dynamic
    // loader reads at start-up: the benchmark sets it and starts itself again.
    QString pipewire;
    std::vector<char*> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--pipewire") == 0 && i + 1 < argc)
            pipewire = QFile::decodeName(argv[++i]);
        else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc)
            onlyScenario = argv[++i];
        else if (std::strcmp(argv[i], "--monitor-latency") == 0 && i + 1 < argc)
            monitorLatencyUs = static_cast<unsigned>(std::atoi(argv[++i]));
        else
            rest.push_back(argv[i]);
    }
    if (!pipewire.isEmpty()) {
        pipewire = QFileInfo(pipewire).absoluteFilePath();
        if (!PipeWireBeside::clientEnvironmentSet(pipewire)) {
            QString error;
            if (!PipeWireBeside::setClientEnvironment(pipewire, &error)) {
                std::fprintf(stderr, "%s\n", qPrintable(error));
                return 1;
            }
            ::execv("/proc/self/exe", argv);
            std::perror("alarm_onset: cannot start again");
            return 1;
        }
    }
    int args = static_cast<int>(rest.size());
    QCoreApplication app(args, rest.data());
    const int runs = args > 1 ? std::max(1, std::atoi(rest[1])) : 15;
    SoundTiming timing;
    if (args > 2)
        timing.silenceAheadUs = static_cast<unsigned>(std::atoi(rest[2]));
    if (args > 3)
        timing.periodUs = static_cast<unsigned>(std::atoi(rest[3]));
    if (args > 4)
        timing.bufferUs = static_cast<unsigned>(std::atoi(rest[4]));
    std::printf("device: buffer %u µs, period %u µs, silence ahead %u µs\n", timing.bufferUs,
                timing.periodUs, timing.silenceAheadUs);
    const bool pulse = PulseTestServer::isInstalled();
    if (!pulse && pipewire.isEmpty()) {
        std::fprintf(stderr, "pulseaudio and pulseaudio-utils are not installed\n");
        return 77;
    }
    QTemporaryDir dir;
    const QString file = dir.filePath(u"alarm.wav"_s);
    std::vector<short> alarm(static_cast<std::size_t>(SampleRate) / 2);
    for (std::size_t i = 0; i < alarm.size(); ++i)
        alarm[i] = static_cast<short>(4000 + (i * 37) % 8000);
    if (!testsupport::writeSoundFile(file, SampleRate, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16, alarm))
        return 1;

    if (pulse) {
        if (!measureServer<PulseTestServer>(
                "PulseAudio, 0.5 s alarm", file, alarm, runs, timing,
                [](bool suspend) { return std::make_unique<PulseTestServer>(suspend); }))
            return 1;
    } else {
        std::printf("PulseAudio: not installed (pulseaudio, pulseaudio-utils), not measured\n");
    }
    if (!pipewire.isEmpty() &&
        !measureServer<PipeWireBeside>(
            "PipeWire, 0.5 s alarm", file, alarm, runs, timing, [&pipewire](bool suspend) {
                return std::make_unique<PipeWireBeside>(pipewire, suspend);
            }))
        return 1;
    return 0;
}
