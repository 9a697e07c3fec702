// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the clock's files live on Linux.

#include <QString>

// The "Windows directory": $WINEPREFIX/drive_c/windows when WINEPREFIX is set and that exists;
// else ~/.wine/drive_c/windows when it exists; else the user's config directory.
QString windowsDirectory();

// $XDG_CONFIG_HOME, default ~/.config; created when missing.
QString configDirectory();

// The path of the file `name` in `dir`: an existing file whose name equals `name` ignoring
// case, otherwise dir/name.
QString fileIgnoringCase(const QString& dir, const QString& name);

// A DOS path ("c:\quenzo\ringin.wav") looked up through the Wine prefix's drive links
// (dosdevices/c:), each component matched ignoring case. Without a prefix, or for a path that
// is not in DOS form, the path is returned as it is.
QString resolveDosPath(const QString& path);
