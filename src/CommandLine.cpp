// SPDX-License-Identifier: GPL-3.0-or-later
#include "CommandLine.h"

#include <cstdio>
#include <string_view>

namespace {

constexpr std::string_view kUsage = "Aufruf: vozurezuv [--help | --version]\n";

constexpr std::string_view kHelp =
    "\n"
    "Turnieruhr für Bridge: zeigt die Uhrzeit und in sehr großen Ziffern die laufende\n"
    "Runde, färbt sie zur Vorwarnung dunkelrot, spielt am Ende der Runde einen\n"
    "Alarmton und beginnt nach der Wechselpause die nächste Runde von selbst.\n"
    "\n"
    "  -h, --help     diese Hilfe zeigen und beenden\n"
    "      --version  Version und Lizenz zeigen und beenden\n"
    "\n"
    "Ohne Optionen öffnet sich das Fenster der Uhr. Die Einstellungen stehen in\n"
    "QUENZO.INI (im Windows-Verzeichnis des Wine-Präfixes, sonst in ~/.config), der\n"
    "Platz des Fensters in ~/.config/ravelon.ini. Mehr in „man vozurezuv“.\n";

constexpr std::string_view kVersion =
    "Vozurezuv " VOZUREZUV_VERSION "\n"
    "Copyright © 2026 die Vozurezuv-Entwickler\n"
    "Lizenz GPLv3+: GNU GPL Version 3 oder neuer <https://gnu.org/licenses/gpl.html>.\n"
    "Dies ist freie Software: Sie dürfen sie ändern und weitergeben.\n"
    "Es gibt KEINE GARANTIE, soweit gesetzlich zulässig.\n";

void write(std::FILE* stream, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stream);
}

// A help text that did not arrive (standard output closed, disk full) is no success.
int written(int status) {
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return status;
    write(stderr, "vozurezuv: die Ausgabe ließ sich nicht schreiben\n");
    return 1;
}

int refuse(std::string_view what, std::string_view argument) {
    write(stderr, "vozurezuv: ");
    write(stderr, what);
    write(stderr, " „");
    write(stderr, argument);
    write(stderr, "“\n");
    write(stderr, kUsage);
    write(stderr, "„vozurezuv --help“ zeigt mehr.\n");
    return 2;
}

} // namespace

std::optional<int> answerCommandLine(int argc, const char* const argv[]) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            write(stdout, kUsage);
            write(stdout, kHelp);
            return written(0);
        }
        if (arg == "--version") {
            write(stdout, kVersion);
            return written(0);
        }
        // The session manager restarts the clock with the key it gave the toolkit; the toolkit
        // reads it from the arguments. Qt's other options stay refused: they change the window
        // (-reverse mirrors the button bar, -geometry and -title override the stored place and
        // the title) or hide it (-platform offscreen); the environment (DISPLAY,
        // QT_QPA_PLATFORM) still chooses the display.
        if ((arg == "-session" || arg == "--session") && i + 1 < argc) {
            ++i;
            continue;
        }
        return refuse(arg.starts_with('-') ? "unbekannte Option" : "unerwartetes Argument", arg);
    }
    return std::nullopt;
}
