// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Starting a helper process (a sound server, a recorder, a player) that sees only a home and a
// runtime directory of its own, so that tests and benchmarks on one machine never meet.

#include <QByteArrayList>
#include <QString>
#include <QStringList>

#include <sys/types.h>

namespace testsupport {

// Starts `program` with `args`; HOME and XDG_RUNTIME_DIR are `home` and `runtime`, and variables
// whose names begin with one of `dropPrefixes` are left out of its environment. Its stdin is
// /dev/null, its stdout goes to `output` (or /dev/null), its stderr is appended to `log` (or
// /dev/null). The process's PID, or -1 when it could not be started.
pid_t spawnIsolated(const QString& program, const QStringList& args, const QString& home,
                    const QString& runtime, const QString& output = {}, const QString& log = {},
                    const QByteArrayList& dropPrefixes = {});

} // namespace testsupport
