// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/UserDirs.h"

#include <QDir>
#include <QFileInfo>

namespace {

QString environment(const char* name) {
    return qEnvironmentVariable(name);
}

// The Wine prefix the tournament program runs in: $WINEPREFIX, else ~/.wine; empty when
// neither exists.
QString winePrefix() {
    const QString fromEnv = environment("WINEPREFIX");
    if (!fromEnv.isEmpty() && QFileInfo(fromEnv).isDir())
        return QDir::cleanPath(fromEnv);
    const QString home = QDir::homePath() + QStringLiteral("/.wine");
    if (QFileInfo(home).isDir())
        return home;
    return {};
}

} // namespace

QString windowsDirectory() {
    const QString fromEnv = environment("WINEPREFIX");
    if (!fromEnv.isEmpty()) {
        const QString dir = QDir::cleanPath(fromEnv + QStringLiteral("/drive_c/windows"));
        if (QFileInfo(dir).isDir())
            return dir;
    }
    const QString home = QDir::homePath() + QStringLiteral("/.wine/drive_c/windows");
    if (QFileInfo(home).isDir())
        return home;
    return configDirectory();
}

QString configDirectory() {
    // A relative XDG_CONFIG_HOME is invalid by the XDG rules and is ignored.
    QString dir = environment("XDG_CONFIG_HOME");
    if (dir.isEmpty() || QDir::isRelativePath(dir))
        dir = QDir::homePath() + QStringLiteral("/.config");
    dir = QDir::cleanPath(dir);
    QDir().mkpath(dir);
    return dir;
}

QString fileIgnoringCase(const QString& dir, const QString& name) {
    const QString exact = dir + u'/' + name;
    if (QFileInfo::exists(exact) || QFileInfo(exact).isSymLink())
        return exact;
    // Any kind of entry counts: a directory of that name is what the Windows program would
    // find, so a write then fails instead of creating a second file beside it.
    const QStringList entries = QDir(dir).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return dir + u'/' + entry;
    }
    return exact;
}

QString resolveDosPath(const QString& path) {
    // "c:\..." or "c:/...": a drive letter, a colon, a separator.
    const auto isSeparator = [](QChar c) { return c == u'\\' || c == u'/'; };
    const bool dos = path.size() >= 3 && path[0].isLetter() && path[0].unicode() < 128 &&
                     path[1] == u':' && isSeparator(path[2]);
    if (!dos)
        return path;
    const QString prefix = winePrefix();
    if (prefix.isEmpty())
        return path;

    const QString devices = prefix + QStringLiteral("/dosdevices");
    QString resolved = fileIgnoringCase(devices, path[0].toLower() + u':');
    if (!QFileInfo(resolved).isDir())
        return path;

    // Once a component is missing, the rest is kept as written: the file does not exist and
    // fails to open like any missing file.
    bool found = true;
    QString rest = path.mid(3);
    rest.replace(u'\\', u'/');
    const QStringList parts = rest.split(u'/', Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        if (part == u".")
            continue;
        if (found) {
            resolved = fileIgnoringCase(resolved, part);
            found = QFileInfo::exists(resolved);
        } else {
            resolved += u'/' + part;
        }
    }
    return resolved;
}
