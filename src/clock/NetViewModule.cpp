// SPDX-License-Identifier: GPL-3.0-or-later
#include "clock/NetViewModule.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <dlfcn.h>

using namespace Qt::StringLiterals;

QString netViewModulePath() {
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + u"/../" VOZUREZUV_MODULE_DIR
                                                                    "/vozurezuv-lan.so"_s);
}

std::variant<std::unique_ptr<NetViewService>, QString> openNetView(const QString& path) {
    const auto failure = [&](const QString& why) {
        return u"Die Netzanzeige kann nicht geladen werden: %1"_s.arg(why);
    };
    // Loaded once and never unloaded: its threads, metatypes and the views it made outlive any
    // one view.
    void* const module = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!module)
        return failure(QString::fromLocal8Bit(dlerror()));
    auto* const open = reinterpret_cast<NetViewOpen*>(dlsym(module, NetViewOpenSymbol));
    if (!open)
        return failure(u"%1 ist kein Modul der Netzanzeige."_s.arg(path));
    std::unique_ptr<NetViewService> view(open(VOZUREZUV_VERSION));
    if (!view)
        return failure(u"%1 gehört zu einer anderen Version des Programms (%2); bitte das "
                       u"Programm neu starten."_s.arg(path, QStringLiteral(VOZUREZUV_VERSION)));
    return view;
}
