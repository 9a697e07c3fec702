#include "platform/UserDirs.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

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

QString WindowsDirectory() {
    const QString fromEnv = environment("WINEPREFIX");
    if (!fromEnv.isEmpty()) {
        const QString dir = QDir::cleanPath(fromEnv + QStringLiteral("/drive_c/windows"));
        if (QFileInfo(dir).isDir())
            return dir;
    }
    const QString home = QDir::homePath() + QStringLiteral("/.wine/drive_c/windows");
    if (QFileInfo(home).isDir())
        return home;
    return ConfigDirectory();
}

QString ConfigDirectory() {
    // A relative XDG_CONFIG_HOME is invalid by the XDG rules and is ignored.
    QString dir = environment("XDG_CONFIG_HOME");
    if (dir.isEmpty() || QDir::isRelativePath(dir))
        dir = QDir::homePath() + QStringLiteral("/.config");
    dir = QDir::cleanPath(dir);
    QDir().mkpath(dir);
    return dir;
}

QString FileIgnoringCase(const QString& dir, const QString& name) {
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

QString ResolveDosPath(const QString& path) {
    static const QRegularExpression dosPath(QStringLiteral("^([A-Za-z]):[\\\\/](.*)$"));
    const QRegularExpressionMatch match = dosPath.match(path);
    if (!match.hasMatch())
        return path;
    const QString prefix = winePrefix();
    if (prefix.isEmpty())
        return path;

    const QString devices = prefix + QStringLiteral("/dosdevices");
    QString resolved = FileIgnoringCase(devices, match.captured(1).toLower() + u':');
    if (!QFileInfo(resolved).isDir())
        return path;

    // Once a component is missing, the rest is kept as written: the file does not exist and
    // fails to open like any missing file.
    bool found = true;
    const QStringList parts =
        match.captured(2).split(QRegularExpression(QStringLiteral("[\\\\/]")), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        if (part == u".")
            continue;
        if (found) {
            resolved = FileIgnoringCase(resolved, part);
            found = QFileInfo::exists(resolved);
        } else {
            resolved += u'/' + part;
        }
    }
    return resolved;
}
