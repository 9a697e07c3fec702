// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The text encoding of a private-profile file, as the ANSI profile functions of Windows see it:
// chosen by the byte-order mark alone, and the one encoding every byte of the file is read and
// written in.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

namespace PrivateProfile {

enum class Encoding {
    Windows1252, // no byte-order mark: the ANSI code page of the partner program
    Utf8,        // EF BB BF
    Utf16Le,     // FF FE
    Utf16Be,     // FE FF
};

// The encoding that the file's first bytes announce; Windows-1252 when they announce none, so
// pure-ASCII and empty files included: deciding by content would turn every ASCII file into a
// UTF-8 one that the partner reads as mojibake.
Encoding encodingOf(QByteArrayView file);

// The length of the byte-order mark of a file in `encoding` (0 for Windows-1252).
qsizetype markSize(Encoding encoding);

// Bytes per code unit: 1 for the 8-bit encodings, 2 for UTF-16.
qsizetype unitSize(Encoding encoding);

// The text of `bytes` (whole code units, no byte-order mark). Windows-1252 decodes every byte,
// its five undefined ones to the C1 control of the same number as Windows does, so every byte
// survives a round trip.
QString decode(QByteArrayView bytes, Encoding encoding);

// The bytes of `text`, or nothing when the encoding cannot hold it (a character outside
// Windows-1252, a lone surrogate): a file is never written with a character replaced.
std::optional<QByteArray> encode(QStringView text, Encoding encoding);

} // namespace PrivateProfile
