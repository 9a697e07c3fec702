// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Helpers for tests on real files: a throw-away home directory, whole-file bytes, and a tiny
// tmpfs that runs full.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QStringView>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

#include <sys/mount.h>
#include <unistd.h>

namespace testsupport {

// An environment variable set (or unset) for a scope, restored afterwards.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::optional<QByteArray>& value)
        : name_(name),
          old_(qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name))
                                               : std::nullopt) {
        set(value);
    }
    ~ScopedEnv() { set(old_); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    void set(const std::optional<QByteArray>& value) {
        if (value)
            qputenv(name_, *value);
        else
            qunsetenv(name_);
    }
    const char* name_;
    std::optional<QByteArray> old_;
};

// A fresh $HOME with $XDG_CONFIG_HOME inside it and no Wine prefix in sight.
class TempHome {
public:
    TempHome()
        : home_("HOME", dir_.path().toLocal8Bit()),
          config_("XDG_CONFIG_HOME", (dir_.path() + QStringLiteral("/config")).toLocal8Bit()),
          prefix_("WINEPREFIX", std::nullopt) {}
    QString path() const { return dir_.path(); }
    QString config() const { return dir_.path() + QStringLiteral("/config"); }
    // Where the window and the hall view keep their places.
    QString ravelonIni() const { return config() + QStringLiteral("/ravelon.ini"); }

private:
    QTemporaryDir dir_;
    ScopedEnv home_, config_, prefix_;
};

// The bytes of a literal, NULs included.
template <std::size_t N> QByteArray raw(const char (&text)[N]) {
    return QByteArray(text, N - 1);
}

// A UTF-16 file as Windows writes one: the byte-order mark, then `text` in that byte order.
inline QByteArray utf16le(QStringView text) {
    QByteArray bytes("\xFF\xFE");
    for (const QChar c : text)
        bytes.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    return bytes;
}
inline QByteArray utf16be(QStringView text) {
    QByteArray bytes("\xFE\xFF");
    for (const QChar c : text)
        bytes.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
    return bytes;
}

inline QByteArray readBytes(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

inline bool writeBytes(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Every name in a directory, hidden ones included: a left-behind temporary file shows here.
inline QStringList listing(const QString& dir) {
    return QDir(dir).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// A 64 KiB tmpfs, for a disk that runs full. Only root can mount; `mounted()` says if it worked.
class SmallTmpfs {
public:
    SmallTmpfs() {
        if (geteuid() == 0 && dir_.isValid())
            mounted_ = ::mount("tmpfs", QFile::encodeName(dir_.path()).constData(), "tmpfs", 0,
                               "size=64k") == 0;
    }
    ~SmallTmpfs() {
        if (mounted_)
            ::umount2(QFile::encodeName(dir_.path()).constData(), MNT_DETACH);
    }
    SmallTmpfs(const SmallTmpfs&) = delete;
    SmallTmpfs& operator=(const SmallTmpfs&) = delete;
    bool mounted() const { return mounted_; }
    QString path() const { return dir_.path(); }

    // Takes every free block, so that the next write runs out of space.
    void fill() const {
        QFile filler(dir_.path() + QStringLiteral("/filler"));
        if (!filler.open(QIODevice::WriteOnly))
            return;
        const QByteArray block(1024, 'x');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
    }

private:
    QTemporaryDir dir_;
    bool mounted_ = false;
};

} // namespace testsupport
