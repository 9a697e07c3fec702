// SPDX-License-Identifier: GPL-3.0-or-later
// How long the clock takes to open and to save a large QUENZO.INI, and how much memory it
// needs for it: SettingLesen, SettingSchreiben of one key and of all nine, on a file of the given
// size in a temporary config directory, each run several times; the median is printed with the peak
// resident memory of the process measuring that file (the file's own bytes included).
//   profile_file [megabytes, default 50] [runs, default 5]
// Two files are measured: empty lines (CRLF), and entries of a tournament section, each with the
// clock's section at the end.

#include "profile/ProfileFile.h"
#include "settings/Setting.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

double peakMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

double medianMs(int runs, const std::function<void()>& run) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        run();
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

QByteArray fileOf(qint64 bytes, bool entries) {
    const QByteArray tail = "[QUENZO]\r\nUhr, Countdown=0\r\nUhr, PeriodeStd=0\r\n"
                            "Uhr, PeriodeMin=7\r\nUhr, PeriodeSek=0\r\nUhr, WarnungMin=5\r\n"
                            "Uhr, WarnungSek=0\r\nUhr, PauseMin=1\r\nUhr, PauseSek=0\r\n"
                            "Uhr, Alarmton=c:\\quenzo\\ringin.wav\r\n";
    QByteArray text;
    text.reserve(bytes + tail.size() + 64);
    if (entries) {
        text += "[Turnier]\r\n";
        for (qint64 n = 1; text.size() < bytes; ++n)
            text += "Paar " + QByteArray::number(n) + "=Spielerin A / Spieler B\r\n";
    } else {
        while (text.size() < bytes)
            text += "\r\n";
    }
    return text + tail;
}

} // namespace

int main(int argc, char** argv) {
    const qint64 megabytes = argc > 1 ? std::atoll(argv[1]) : 50;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    QTemporaryDir dir;
    qputenv("HOME", dir.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", dir.path().toLocal8Bit());
    qunsetenv("WINEPREFIX");
    const QString path = dir.path() + QStringLiteral("/QUENZO.INI");

    std::printf("%-14s %8s %10s %10s %10s %10s %10s %10s\n", "file", "MB", "lines", "read ms",
                "open ms", "save 1 ms", "save 9 ms", "peak MiB");
    std::fflush(stdout);
    for (const bool entries : {false, true}) {
        // Each file in a process of its own, so that each peak is its own.
        const pid_t child = fork();
        if (child != 0) {
            int status = 0;
            waitpid(child, &status, 0);
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
                return 1;
            continue;
        }
        const QByteArray text = fileOf(megabytes * 1000 * 1000, entries);
        const qint64 lines = text.count('\n');
        const auto reset = [&] {
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
                file.write(text) != text.size())
                std::exit(1);
        };
        reset();
        // The file's bytes alone, as every open and save reads them (twice for a save: once to
        // merge, once to check just before the rename); the rest is parsing and merging.
        const double bytesOnly = medianMs(runs, [&] { (void)ProfileFile::read(path); });
        const double open = medianMs(runs, [] { SettingLesen(); });
        int round = 0;
        const double save = medianMs(runs, [&] {
            // A value that differs from the file's each time, so that every save writes.
            Setting.PauseSek = QString::number(++round);
            SettingSet one;
            SettingSchreiben(one.insert(SettingName::PauseSek));
        });
        // A first save, or one after the operator changed everything: all nine keys.
        const double saveAll = medianMs(runs, [&] {
            Setting.PauseSek = QString::number(++round);
            SettingSchreiben();
        });
        std::printf("%-14s %8.1f %10lld %10.1f %10.1f %10.1f %10.1f %10.1f\n",
                    entries ? "entries" : "empty lines", double(text.size()) / 1e6,
                    static_cast<long long>(lines), bytesOnly, open, save, saveAll, peakMiB());
        std::fflush(stdout);
        std::_Exit(0);
    }
    return 0;
}
