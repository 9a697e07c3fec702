// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/TitleBar.h"

#include <algorithm>

namespace {
constexpr qint64 StripHeight = 24;
constexpr qint64 MinVisibleWidth = 100;
constexpr qint64 MinVisibleHeight = 8;

// The length of the overlap of [from1, from1 + length1) and [from2, from2 + length2).
qint64 overlap(qint64 from1, qint64 length1, qint64 from2, qint64 length2) {
    return std::max<qint64>(0, std::min(from1 + length1, from2 + length2) - std::max(from1, from2));
}
} // namespace

bool titleBarOnScreen(qint64 left, qint64 top, qint64 width, const QList<QRect>& screens) {
    return std::any_of(screens.cbegin(), screens.cend(), [&](const QRect& screen) {
        return overlap(left, width, screen.x(), screen.width()) >= MinVisibleWidth &&
               overlap(top, StripHeight, screen.y(), screen.height()) >= MinVisibleHeight;
    });
}
