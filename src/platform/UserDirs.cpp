#include "platform/UserDirs.h"

#include <QDir>

QString WindowsDirectory() { return ConfigDirectory(); } // TODO
QString ConfigDirectory() { return QDir::homePath() + QStringLiteral("/.config"); } // TODO
QString FileIgnoringCase(const QString& dir, const QString& name) { return dir + u'/' + name; } // TODO
QString ResolveDosPath(const QString& path) { return path; } // TODO
