// SPDX-License-Identifier: GPL-3.0-or-later
// A save that stops in its middle, for the test to kill: it saves one key into the file given,
// and at the first write into its temporary file says "writing" and waits there.

#include "profile/PrivateProfile.h"

#include <QString>

#include <cstdio>

#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    const ProfileFile::FaultOverride stop([](ProfileFile::Step step, const QByteArray&) {
        if (step == ProfileFile::Step::Write) {
            std::puts("writing");
            std::fflush(stdout);
            for (;;)
                ::pause();
        }
        return 0;
    });
    (void)PrivateProfile::write(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]),
                                {{QStringLiteral("Uhr, PauseSek"), QStringLiteral("30")}});
    return 1;
}
