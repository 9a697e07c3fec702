// SPDX-License-Identifier: GPL-3.0-or-later
#include "profile/ProfileEncoding.h"

#include <QtEndian>

#include <algorithm>
#include <array>

namespace PrivateProfile {
namespace {

// 0x80..0x9F of Windows-1252. The five bytes the code page leaves undefined (81, 8D, 8F, 90,
// 9D) are the C1 controls of the same number, as Wine's code page table has them.
constexpr std::array<char16_t, 32> Cp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

} // namespace

Encoding encodingOf(QByteArrayView file) {
    if (file.startsWith("\xEF\xBB\xBF"))
        return Encoding::Utf8;
    if (file.startsWith("\xFF\xFE"))
        return Encoding::Utf16Le;
    if (file.startsWith("\xFE\xFF"))
        return Encoding::Utf16Be;
    return Encoding::Windows1252;
}

qsizetype markSize(Encoding encoding) {
    switch (encoding) {
    case Encoding::Windows1252:
        return 0;
    case Encoding::Utf8:
        return 3;
    case Encoding::Utf16Le:
    case Encoding::Utf16Be:
        return 2;
    }
    return 0;
}

qsizetype unitSize(Encoding encoding) {
    return encoding == Encoding::Utf16Le || encoding == Encoding::Utf16Be ? 2 : 1;
}

QString decode(QByteArrayView bytes, Encoding encoding) {
    switch (encoding) {
    case Encoding::Utf8:
        return QString::fromUtf8(bytes);
    case Encoding::Utf16Le:
    case Encoding::Utf16Be: {
        // Unit by unit rather than through a codec, so that a lone surrogate stays what it is.
        QString text(bytes.size() / 2, Qt::Uninitialized);
        const auto* const data = bytes.data();
        for (qsizetype i = 0; i < text.size(); ++i)
            text[i] =
                QChar(encoding == Encoding::Utf16Le ? qFromLittleEndian<char16_t>(data + 2 * i)
                                                    : qFromBigEndian<char16_t>(data + 2 * i));
        return text;
    }
    case Encoding::Windows1252:
        break;
    }
    QString text(bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        text[i] = (b >= 0x80 && b <= 0x9F) ? QChar(Cp1252High[b - 0x80]) : QChar(char16_t(b));
    }
    return text;
}

std::optional<QByteArray> encode(QStringView text, Encoding encoding) {
    if (!text.isValidUtf16())
        return std::nullopt;
    switch (encoding) {
    case Encoding::Utf8:
        return text.toUtf8();
    case Encoding::Utf16Le:
    case Encoding::Utf16Be: {
        QByteArray bytes(2 * text.size(), Qt::Uninitialized);
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (encoding == Encoding::Utf16Le)
                qToLittleEndian<char16_t>(text[i].unicode(), bytes.data() + 2 * i);
            else
                qToBigEndian<char16_t>(text[i].unicode(), bytes.data() + 2 * i);
        }
        return bytes;
    }
    case Encoding::Windows1252:
        break;
    }
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            bytes.append(static_cast<char>(u));
            continue;
        }
        const auto* const it = std::find(Cp1252High.begin(), Cp1252High.end(), u);
        if (it == Cp1252High.end())
            return std::nullopt;
        bytes.append(static_cast<char>(0x80 + (it - Cp1252High.begin())));
    }
    return bytes;
}

} // namespace PrivateProfile
