// How long QUENZO.INI takes to read and to save when it is very large, and how much memory that
// takes: a file of 50 MB of empty lines (the worst case for work per byte), one of many long
// entries, each in Windows-1252 and in UTF-16LE.
//
//   build/dev/bench/profile_large [megabytes, default 50]

#include "platform/PrivateProfile.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

// A line of /proc/self/status in MB ("VmRSS", "VmHWM").
long statusMb(const char* field) {
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field) + 1).trimmed().split(' ').first().toLong() / 1024;
    }
    return -1;
}

// Makes the peak resident size start again from the present one.
void resetPeak() {
    QFile clear(u"/proc/self/clear_refs"_s);
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

double millis(const std::function<void()>& f) {
    QElapsedTimer timer;
    timer.start();
    f();
    return double(timer.nsecsElapsed()) / 1e6;
}

QByteArray utf16le(const QByteArray& ascii) {
    QByteArray bytes("\xFF\xFE");
    for (const char c : ascii)
        bytes.append(c).append('\0');
    return bytes;
}

void run(const char* name, QByteArray file) {
    QTemporaryDir dir;
    const QString path = dir.path() + u"/QUENZO.INI"_s;
    const qsizetype size = file.size();
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(file) != file.size())
            return;
    }
    file = QByteArray();
    const long base = statusMb("VmRSS:");
    resetPeak();
    const double read = millis([&] {
        PrivateProfile::readValues(path, u"QUENZO"_s, {u"Uhr, PeriodeMin"_s, u"Uhr, Alarmton"_s});
    });
    bool ok = false;
    const double save = millis([&] {
        ok = PrivateProfile::writeStrings(
            path, u"QUENZO"_s, {{u"Uhr, PeriodeMin"_s, u"5"_s}, {u"Uhr, Alarmton"_s, u"gong"_s}});
    });
    const double again = millis([&] {
        ok = PrivateProfile::writeStrings(
                 path, u"QUENZO"_s,
                 {{u"Uhr, PeriodeMin"_s, u"6"_s}, {u"Uhr, Alarmton"_s, u"gong"_s}}) &&
             ok;
    });
    std::printf("%-34s %5.1f MB  read %6.1f ms  save (new keys) %6.1f ms  save (in place) %6.1f "
                "ms  memory %4ld MB%s\n",
                name, double(size) / 1e6, read, save, again, statusMb("VmHWM:") - base,
                ok ? "" : "  SAVE FAILED");
}

} // namespace

int main(int argc, char** argv) {
    const qsizetype mb = argc > 1 ? std::atoi(argv[1]) : 50;
    const qsizetype size = mb * 1000 * 1000;
    std::printf("memory: the most the process held beyond what it held before the first read\n");
    run("empty LF lines, section first", "[QUENZO]\n" + QByteArray(size, '\n'));
    run("empty CRLF lines, section last", QByteArray(size / 2 * 2, '\n').replace("\n\n", "\r\n") +
                                              "[QUENZO]\r\nUhr, PeriodeMin=7\r\n");
    QByteArray entries = "[QUENZO]\r\n";
    while (entries.size() < size)
        entries += "Uhr, Eintrag" + QByteArray::number(entries.size()) + "=" + QByteArray(60, 'x') +
                   "\r\n";
    run("entries of 80 bytes in the section", entries);
    run("UTF-16LE, empty CRLF lines",
        utf16le("[QUENZO]\r\n" + QByteArray(size / 4 * 2, '\n').replace("\n\n", "\r\n")));
    return 0;
}
