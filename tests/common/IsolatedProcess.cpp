// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/IsolatedProcess.h"

#include <QByteArray>
#include <QFile>

#include <algorithm>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

extern char** environ;

namespace testsupport {

pid_t spawnIsolated(const QString& program, const QStringList& args, const QString& home,
                    const QString& runtime, const QString& output, const QString& log,
                    const QByteArrayList& dropPrefixes) {
    std::vector<QByteArray> argBytes{QFile::encodeName(program)};
    for (const QString& arg : args)
        argBytes.push_back(arg.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& arg : argBytes)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    QByteArrayList dropped = dropPrefixes;
    dropped << "HOME="
            << "XDG_RUNTIME_DIR=";
    std::vector<QByteArray> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const QByteArray entry(*e);
        if (std::none_of(dropped.cbegin(), dropped.cend(),
                         [&](const QByteArray& prefix) { return entry.startsWith(prefix); }))
            env.push_back(entry);
    }
    env.push_back("HOME=" + QFile::encodeName(home));
    env.push_back("XDG_RUNTIME_DIR=" + QFile::encodeName(runtime));
    std::vector<char*> envp;
    for (QByteArray& entry : env)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    const QByteArray out = output.isEmpty() ? QByteArray("/dev/null") : QFile::encodeName(output);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.constData(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const QByteArray err = log.isEmpty() ? QByteArray("/dev/null") : QFile::encodeName(log);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.constData(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0600);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : -1;
}

} // namespace testsupport
