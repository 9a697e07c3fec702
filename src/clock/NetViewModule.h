// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Loads the browser view's module when the operator first turns the view on. The module lies
// where the program's files are, at <the program's folder>/../lib/<multiarch>/vozurezuv/
// vozurezuv-lan.so (/usr/lib/x86_64-linux-gnu/vozurezuv beside /usr/bin/vozurezuv, the same
// under a build's folder), never on a path that the environment names.

#include "lan/NetViewService.h"

#include <QString>

#include <memory>
#include <variant>

QString netViewModulePath();

// A new view from the module at `path`, or the German message why there is none. The module
// stays loaded once it was (views made from it may still be running): a second view costs no
// second load.
std::variant<std::unique_ptr<NetViewService>, QString>
openNetView(const QString& path = netViewModulePath());
